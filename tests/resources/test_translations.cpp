// The English translation against the program's sources: every text the sources hand to the translator has a
// finished English entry (lupdate is run over the sources here, so a new text without its English fails), no entry
// is left unfinished or empty, placeholders survive translation, and the main window's established wording stays.
// Also the resource texts shown through the translator (channel tooltips) and the English documentation page.

#include <QtTest>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// The macro must expand to a string literal, as QStringLiteral works on literals only. Its value
// comes from the build configuration.
const QString kSourceDir = QStringLiteral(GLINTROW_SOURCE_DIR);
// Built from kSourceDir, so it has to stay below it: globals in one file are initialised in the
// order they are written.
const QString kTsFile = kSourceDir + QStringLiteral("/resources/translations/Dmx2Kalto_en.ts");
// The folders whose texts are translated (comm/ hands its few texts to the main window, which translates them).
const QStringList kTranslatedFolders = {QStringLiteral("app"), QStringLiteral("simulation"),
                                        QStringLiteral("cardconfig"), QStringLiteral("forms"),
                                        QStringLiteral("resources/qml")};

// One message of a .ts file. readTs fills it in, both for the committed translation and for the
// fresh lupdate scan, and the tests compare the two by key().
struct Entry
{
    QString context;
    QString source;
    QString comment;
    QString type;                // "unfinished", "vanished", "obsolete" or empty
    QStringList translations;    // one text, or the numerus forms
    // Context and comment are part of the identity: the same French text in two windows, or with
    // two comments, is two messages, and each needs its own English.
    QString key() const { return context + QLatin1Char('|') + source + QLatin1Char('|') + comment; }
    QString where() const { return QStringLiteral("%1: \"%2\"").arg(context, source); }
    // Any type mark at all makes an entry unfinished, "vanished" and "obsolete" included. So does
    // a single empty plural form among filled ones, or a message with no translation element.
    bool finished() const
    {
        if (!type.isEmpty() || translations.isEmpty())
            return false;
        for (const QString &t : translations)
            if (t.isEmpty())
                return false;
        return true;
    }
};

// Streams through the XML, collecting one Entry between each opening and closing message tag. On
// failure it sets *error and returns what it has read so far. On success it leaves *error alone,
// so callers must pass in an empty string.
QVector<Entry> readTs(const QString &path, QString *error)
{
    QVector<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return entries;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // The entry is stored at its closing tag, once its source, comment and translation
            // have all been seen.
            if (xml.isEndElement() && xml.name() == QLatin1String("message"))
                entries.append(entry);
            continue;
        }
        // This is a view into the reader's own data, so don't use it after a branch has read
        // further.
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            // A context's name comes before its messages, so the value is kept here and copied
            // into each message that follows.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts from a blank entry. Otherwise a message without a comment would keep the
            // previous one's, and translations would pile up from message to message.
            entry = Entry();
            entry.context = context;
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            entry.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plain text, or <numerusform> children for plural forms.
            QString text;
            bool numerus = false;
            // Walks to the closing translation tag. The atEnd() test stops the loop on a truncated
            // file, where that tag never comes.
            while (!(xml.isEndElement() && xml.name() == QLatin1String("translation")) && !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                    numerus = true;
                    // readElementText() moves past the closing numerusform tag, so the loop goes
                    // on with the next form.
                    entry.translations.append(xml.readElementText());
                }
            }
            // For plural forms, text has gathered just the whitespace between the children and is
            // dropped. An empty plain translation is still appended, as one empty string, and
            // finished() rejects it.
            if (!numerus)
                entry.translations.append(text);
        }
    }
    // atEnd() is also true after a parse error, so the main loop ends normally and the error has
    // to be asked for here.
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

// Returns the distinct marker numbers: "%1 of %L2" gives 1 and 2. Being a set, it ignores order
// and repeats, so a translation may move its markers around. "%n" has no digits and is not
// collected.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%L?(\\d+)"));
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

// A file that can't be opened gives an empty array, so the tests see it as an empty page or
// configuration.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct PageLinks
{
    QSet<QString> anchors;
    QSet<QString> links;
};

// Gathers the anchor names and the targets of links within the page, with the "#" cut off so both
// sets hold plain names and can be compared directly.
PageLinks pageLinks(const QTextDocument &doc)
{
    PageLinks p;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString &a : f.anchorNames())
                p.anchors.insert(a);
            if (f.anchorHref().startsWith(QLatin1Char('#')))
                p.links.insert(f.anchorHref().mid(1));
        }
    }
    return p;
}

} // namespace

// The tests look at two forms of the same translation. m_entries holds the .ts source file, for
// completeness and placeholders, and m_english the compiled resource, for what the program
// displays. initTestCase fills both and the other slots read them without changing them.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everySourceTextHasEnglish();
    void everyEntryIsFinished();
    void placeholdersSurvive();
    void mainWindowWording_data();
    void mainWindowWording();
    void channelMapTooltips_data();
    void channelMapTooltips();
    void englishDocumentationPage();

private:
    QVector<Entry> m_entries;
    QTranslator m_english;
};

void TestTranslations::initTestCase()
{
    Q_INIT_RESOURCE(resources);
    QString error;
    m_entries = readTs(kTsFile, &error);
    // An unreadable file and a file with no messages are reported apart, so a wrong path shows its
    // system error.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!m_entries.isEmpty());
    QVERIFY(m_english.load(QStringLiteral(":/text/Dmx2Kalto_en")));
}

void TestTranslations::everySourceTextHasEnglish()
{
    const QString lupdate = QStringLiteral(GLINTROW_LUPDATE);
    // Without the tool the test is skipped, not failed. The committed entries are still checked by
    // the other tests, but a new source text without English would go unnoticed on that machine.
    if (lupdate.isEmpty() || !QFileInfo(lupdate).isExecutable())
        QSKIP("lupdate is not installed (qttools5-dev-tools)");
    // The scan writes to a temporary folder that is deleted with this object, so the committed .ts
    // file stays untouched.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess run;
    // The folder names passed to lupdate are relative to the source root.
    run.setWorkingDirectory(kSourceDir);
    // Error output is merged in, so the message shown for a failed run contains it.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(lupdate, QStringList{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none")}
                           + kTranslatedFolders + QStringList{QStringLiteral("-ts"), fresh});
    // Waits up to two minutes. The call also returns false when the program could not be started.
    QVERIFY2(run.waitForFinished(120000), "lupdate did not finish");
    // The exit code means something only after a normal exit, so a crash is tested for first.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());

    QString error;
    const QVector<Entry> sources = readTs(fresh, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Sanity: the scan found the window texts at all.
    QVERIFY(sources.size() > 146);

    // Holds pointers into m_entries, valid as long as that vector is not changed. qAsConst keeps
    // the loop from detaching it, which could move the elements.
    QHash<QString, const Entry *> committed;
    for (const Entry &e : qAsConst(m_entries))
        committed.insert(e.key(), &e);
    QStringList missing;
    for (const Entry &s : sources) {
        // value() gives a null pointer for an unknown key, so a text absent from the .ts file and
        // one present but unfinished are reported alike. The fresh entries have no English
        // themselves; only their keys are used.
        const Entry *e = committed.value(s.key());
        if (!e || !e->finished())
            missing << s.where();
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("French texts without a finished English entry in Dmx2Kalto_en.ts:\n  ")
                        + missing.join(QStringLiteral("\n  "))));
}

// Works on the committed file alone, without lupdate. It also covers entries the sources no longer
// use, which the comparison above does not look at.
void TestTranslations::everyEntryIsFinished()
{
    QStringList bad;
    for (const Entry &e : qAsConst(m_entries)) {
        // The type mark is shown when there is one, as in "(unfinished)". With no mark, the entry
        // is here because a text is empty or missing, hence "(empty)".
        if (!e.finished())
            bad << e.where() + (e.type.isEmpty() ? QStringLiteral(" (empty)") : QStringLiteral(" (%1)").arg(e.type));
    }
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("Entries not ready:\n  ") + bad.join(QStringLiteral("\n  "))));
}

void TestTranslations::placeholdersSurvive()
{
    // A translation that loses "%1" shows the raw marker or drops the value; one that invents "%3" shows garbage.
    QStringList bad;
    for (const Entry &e : qAsConst(m_entries)) {
        // Each plural form is checked by itself, so a singular form that leaves out a marker of
        // its source is reported. An entry with no translations passes here and is caught by
        // everyEntryIsFinished.
        for (const QString &t : e.translations) {
            // The comparison works both ways: a source with "%1" fails against English without it,
            // and against English that adds "%2".
            if (placeholders(t) != placeholders(e.source))
                bad << e.where() + QStringLiteral(" -> \"%1\"").arg(t);
        }
    }
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("Placeholders differ:\n  ") + bad.join(QStringLiteral("\n  "))));
}

void TestTranslations::mainWindowWording_data()
{
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");
    // The French column is the exact lookup key, so the spaces, punctuation and "<br>" belong to
    // it: "Nom" and "Nom :" are separate entries. The English is compared as it stands, so a
    // change of wording in the translation has to be repeated here.
    const char *rows[][2] = {
{" DMX ", " DMX "},
        {" Mémoires ", "Memories"},
        {"Adr.", "addr."},
        {"Adresses DMX", "DMX Address"},
        {"Aide", "Help"},
        {"Anglais", "English"},
        {"BlackOut", "BlackOut"},
        {"Canal", "Channel"},
        {"Choix de la librairie :", "Choose library"},
        {"Coller", "Paste"},
        {"Coller le Presse Papier dans les valeurs de 8 ou 16 canaux ", "Paste Clipboard in 8 or 16 channels"},
        {"Copie des 8 premiers canaux DMX", "copy first 8 DMX channels"},
        {"Crée une nouvelle mémoire avec les valeurs en cours ", "Create a new memory with current values"},
        {"Droite à Gauche", "Side to side"},
        {"Décalages", "Shifting functions"},
        {"Efface la mémoire en cours", "Delete current memory"},
        {"Effacer", "Delete"},
        {"Effets sur les  lignes", "Lines effects"},
        {"Enregistre les nouvelles valeurs de la mémoire en cours", "Save new values in current memory"},
        {"Enregistrer", "Save"},
        {"Enregistrer les listes", "Save lists"},
        {"Enregistrer sous", "Save As"},
        {"Envoi Liste", "Send List"},
        {"Erreur à l'ouverture du fichier : ", "Error opening file"},
        {"Eteint", "shutdown"},
        {"Fichier", "File"},
        {"Flasher Listes", "Flash Lists"},
        {"Français", "French"},
        {"Identifier", "Identify"},
        {"Jouer la liste courante", "Play current List"},
        {"Langue", "Language"},
        {"Librairies", "Libraries"},
        {"Ligne", "Line"},
        {"Liste -> PressPapier", "List -> Clipboard"},
        {"Liste <- PressPapier", "List <- Clipboard"},
        {"Listes", "Lists"},
        {"Modulation Signal <b>Sinus</b>", "Sine wave modulation"},
        {"Modulation Signal <b>carré</b>", "Square wave modulation"},
        {"Modulation Signal <b>triangle</b>", "Triangle wave modulation"},
        {"Montage en S", "S Mount"},
        {"Mémoires", "Memories"},
        {"N. Lignes", "Lines N."},
        {"Nom", "Name"},
        {"Nom :", "Name :"},
        {"Nombre total de leds programmées", "Number of programmed Leds"},
        {"Nombre total de lignes programmées", "Number of programmed Lines"},
        {"Nouveau", "New"},
        {"Nouveau show", "New Show"},
        {"Nouvelle", "New"},
        {"Nouvelle Mémoire", "New Memory"},
        {"Numéro", "Number"},
        {"Open File", "Open File"},
        {"Outils principaux", "Main tools"},
        {"Ouvrir", "Open"},
        {"Ouvrir un fichier", "Open"},
        {"Rideau<br>", "Center to side"},
        {"Scan RDM", "RDM Scan"},
        {"Selectionner une ligne dans le tableau", "Select a line first"},
        {"Sorties DMX", "Dmx Out"},
        {"Toutes les lignes regroupées sur sortie 1", "All lines gouped on Out 1"},
        {"Trier A->Z", "Sort A->Z"},
        {"Trier Z->A", "Sort Z->A"},
        {"Vider Table", "Clear Table"},
        {"Voir la simulation", "View simulation"},
        {"canaux", "channels"},
        {"effacer", "Clear"},
        {"entrer un nom:", "Enter Name :"},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
}

void TestTranslations::mainWindowWording()
{
    QFETCH(QString, french);
    QFETCH(QString, english);
    // Through the compiled translation the program loads.
    QCOMPARE(m_english.translate("MainWindow", french.toUtf8().constData()), english);
}

void TestTranslations::channelMapTooltips_data()
{
    QTest::addColumn<QString>("tip");
    const QJsonObject config = QJsonDocument::fromJson(readFile(QStringLiteral(":/text/config.json"))).object();
    // Several maps share a tooltip, such as "Validation", and the set keeps each one to a single
    // row.
    QSet<QString> tips;
    for (const QJsonValue &map : config.value(QStringLiteral("dmxMap")).toArray()) {
        for (const QJsonValue &entry : map.toObject().value(QStringLiteral("canaux")).toArray())
            tips.insert(entry.toObject().value(QStringLiteral("tt")).toString());
    }
    // Blank tooltips have nothing to translate. A null QString equals an empty one, so this
    // removes "".
    tips.remove(QString());
    // Guards against an unreadable configuration, which would otherwise yield no rows to test.
    QVERIFY(tips.size() >= 10);
    QStringList sorted = tips.values();
    // A QSet has no fixed order, so sorting keeps the rows in the same order from run to run.
    sorted.sort();
    for (const QString &tip : sorted)
        QTest::newRow(qPrintable(tip)) << tip;
}

void TestTranslations::channelMapTooltips()
{
    // The sliders show these resource texts through the main window's context.
    QFETCH(QString, tip);
    // These texts live in a JSON resource that lupdate's scan of the folders does not pick up, so
    // they are looked up directly in the compiled translation.
    const QString english = m_english.translate("MainWindow", tip.toUtf8().constData());
    QVERIFY2(!english.isEmpty(), qPrintable(QStringLiteral("no English for the tooltip \"%1\"").arg(tip)));
}

// Compares the English page with the French one by structure and checks that the channel headings
// were translated. The wording of the body is not compared.
void TestTranslations::englishDocumentationPage()
{
    QTextDocument french;
    french.setHtml(QString::fromUtf8(readFile(QStringLiteral(":/text/doc.html"))));
    QTextDocument english;
    english.setHtml(QString::fromUtf8(readFile(QStringLiteral(":/text/doc_en.html"))));
    // The title is expected to be the same in both languages. Two unreadable pages would agree
    // here with blank titles, but the text checks below would then fail.
    QCOMPARE(english.metaInformation(QTextDocument::DocumentTitle),
             french.metaInformation(QTextDocument::DocumentTitle));

    const QString text = english.toPlainText();
    QVERIFY(text.contains(QStringLiteral("FUNCTION DEFINITIONS")));
    for (int c = 1; c <= 14; ++c)
        QVERIFY2(text.contains(QStringLiteral("Channel %1 : ").arg(c)), qPrintable(QStringLiteral("channel %1").arg(c)));
    QVERIFY(text.contains(QStringLiteral("Channels 15 and 16")));
    // The trailing space targets headings such as "Canal 3", left in French.
    QVERIFY(!text.contains(QStringLiteral("Canal ")));
    QVERIFY(!text.contains(QStringLiteral("DEFINITION DES FONCTIONS")));

    // Same sections and links as the French page, and every link lands.
    const PageLinks en = pageLinks(english);
    const PageLinks fr = pageLinks(french);
    // Anchor names are identifiers and stay untranslated: "chenillards" must keep that name in the
    // English page too. A section added to one page has to be added to the other.
    QCOMPARE(en.anchors, fr.anchors);
    QCOMPARE(en.links, fr.links);
    for (const QString &l : en.links)
        QVERIFY2(en.anchors.contains(l), qPrintable(QStringLiteral("missing anchor ") + l));
}

// This file has its own main(), so it has to be built as a separate program from the other test
// file.
QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
