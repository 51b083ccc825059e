// `cmake --install` of this build into a temporary prefix: the executables, the launcher, the menu entry and its
// icon, the examples and the udev rules land where a desktop system looks for them, the menu entry passes
// desktop-file-validate, and the launcher starts the program in a new working folder holding the examples.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs a program to its end; its exit code, or -1 when it could not run or took too long.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void desktopEntry();
    void udevRules();
    void launcherPreparesWorkingFolder();

private:
    QTemporaryDir m_prefix;
    QString m_installOutput;
    QString path(const QString &relative) const { return m_prefix.filePath(relative); }
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QByteArray output;
    const int code = run(QStringLiteral(GLINTROW_CMAKE),
                         {QStringLiteral("--install"), QStringLiteral(GLINTROW_BUILD_DIR), QStringLiteral("--prefix"),
                          m_prefix.path()},
                         &output);
    QVERIFY2(code == 0, output.constData());
    m_installOutput = QString::fromUtf8(output);
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("executable");
    for (const char *program : {"glintrow", "glintrow-render", "glintrow-cardsim", "glintrow-card", "glintrow-studio"})
        QTest::newRow(program) << QStringLiteral("bin/") + QLatin1String(program) << true;
    QTest::newRow("menu entry") << "share/applications/glintrow-studio.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/256x256/apps/glintrow-studio.png" << false;
    QTest::newRow("example show") << "share/glintrow-studio/examples/memoires.qzr" << false;
    QTest::newRow("example library") << "share/glintrow-studio/examples/internalLib.json" << false;
    QTest::newRow("udev rules") << "lib/udev/rules.d/70-glintrow.rules" << false;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, executable);
    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(file));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
}

void TestInstall::desktopEntry()
{
    const QString entry = path(QStringLiteral("share/applications/glintrow-studio.desktop"));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate not found (Debian package desktop-file-utils)");
    QByteArray output;
    QCOMPARE(run(validator, {entry}, &output), 0);
    // Any hint is a fault too: the validator also reports problems with exit status 0.
    QVERIFY2(output.trimmed().isEmpty(), output.constData());

    // It starts the installed launcher and names the installed icon.
    const QString text = QString::fromUtf8(readAll(entry));
    const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("^Exec=(\\S+)"),
                                                            QRegularExpression::MultilineOption).match(text);
    QVERIFY(exec.hasMatch());
    QVERIFY(QFileInfo(path(QStringLiteral("bin/") + exec.captured(1))).isExecutable());
    const QRegularExpressionMatch icon = QRegularExpression(QStringLiteral("^Icon=(\\S+)"),
                                                            QRegularExpression::MultilineOption).match(text);
    QVERIFY(icon.hasMatch());
    QVERIFY(QFileInfo(path(QStringLiteral("share/icons/hicolor/256x256/apps/") + icon.captured(1) + ".png")).isFile());
    // Docks match the window to the entry by its class, which Qt takes from the program's name.
    const QRegularExpressionMatch wmClass = QRegularExpression(QStringLiteral("^StartupWMClass=(\\S+)$"),
                                                               QRegularExpression::MultilineOption).match(text);
    QVERIFY(wmClass.hasMatch());
    QCOMPARE(wmClass.captured(1), QStringLiteral("glintrow"));
}

void TestInstall::udevRules()
{
    const QString rules = QString::fromUtf8(readAll(path(QStringLiteral("lib/udev/rules.d/70-glintrow.rules"))));
    QStringList active;
    for (const QString &line : rules.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#')))
            active << line;
    }
    auto ruleWith = [&](const QStringList &parts) {
        for (const QString &line : active) {
            bool all = true;
            for (const QString &part : parts)
                all = all && line.contains(part);
            if (all)
                return true;
        }
        return false;
    };
    // The logged-in user gets the FTDI interface and the serial card; ftdi_sio lets go of the interface.
    QVERIFY(ruleWith({R"(ATTR{idVendor}=="0403")", R"(TAG+="uaccess")"}));
    QVERIFY(ruleWith({R"(ATTRS{idVendor}=="0483")", R"(ATTRS{idProduct}=="5740")", R"(TAG+="uaccess")"}));
    QVERIFY(ruleWith({R"(DRIVER=="ftdi_sio")", R"(ATTRS{idVendor}=="0403")", "/sys/bus/usb/drivers/ftdi_sio/unbind"}));
    // uaccess only works in rules read before 73-seat-late.rules.
    QVERIFY(QStringLiteral("70-glintrow.rules") < QStringLiteral("73-seat-late.rules"));
    // Every rule is one line of KEY op "value" pairs (a broken quote would make udev skip the rest of the file).
    for (const QString &line : active)
        QVERIFY2(line.count(QLatin1Char('"')) % 2 == 0, qPrintable(line));
    // udev never reads a temporary prefix: the install says what to copy where.
    QVERIFY2(m_installOutput.contains(QStringLiteral("cp ") + QDir(m_prefix.path()).absolutePath()
                                      + QStringLiteral("/lib/udev/rules.d/70-glintrow.rules /etc/udev/rules.d/")),
             qPrintable(m_installOutput));
}

void TestInstall::launcherPreparesWorkingFolder()
{
    // The installed launcher, beside a stand-in for the program that reports where it was started.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString program = path(QStringLiteral("bin/glintrow"));
    const QString real = program + QStringLiteral(".real");
    QVERIFY(QFile::rename(program, real));
    QVERIFY(writeAll(program, "#!/bin/sh\npwd\necho \"$@\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(real)));

    const QString working = home.filePath(QStringLiteral("Glintrow"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GLINTROW_HOME"), working);
    QByteArray output;
    QCOMPARE(run(path(QStringLiteral("bin/glintrow-studio")), {QStringLiteral("--an-argument")}, &output,
                 environment),
             0);
    QCOMPARE(output, (QDir(working).canonicalPath() + QStringLiteral("\n--an-argument\n")).toUtf8());
    for (const char *name : {"memoires.qzr", "internalLib.json"})
        QCOMPARE(readAll(QDir(working).filePath(QLatin1String(name))),
                 readAll(path(QStringLiteral("share/glintrow-studio/examples/")) + QLatin1String(name)));

    // A working folder with settings of its own gets no example show back.
    QVERIFY(QFile::remove(QDir(working).filePath(QStringLiteral("memoires.qzr"))));
    QVERIFY(writeAll(QDir(working).filePath(QStringLiteral("config")), "{}"));
    QCOMPARE(run(path(QStringLiteral("bin/glintrow-studio")), {}, nullptr, environment), 0);
    QVERIFY(!QFileInfo::exists(QDir(working).filePath(QStringLiteral("memoires.qzr"))));

    QVERIFY(QFile::remove(program));
    QVERIFY(QFile::rename(real, program));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
