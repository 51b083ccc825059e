/*
 * Turns the program's French texts into the language in use, by two routes. translated() takes a
 * finished text, finds the kTexts entry it was made from by regular expression, pulls the
 * filled-in values back out and puts them into the translation of that entry. The functions after
 * it build a message directly from a source text and its arguments, through text(). Both routes
 * look the translation up when called, so a language change shows at the next call. A text missing
 * from kTexts passes through translated() as it is.
 */
#include "cardtexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVector>

namespace cardtexts {

namespace {

// Every text comm/ hands to the window, as written there ("%1", "%2" ... where values are filled in). They are
// translated in the main window's context, like the window's own texts.
const char *const kTexts[] = {
    // Scanner.
    QT_TRANSLATE_NOOP("MainWindow", "Scan Terminé"),
    QT_TRANSLATE_NOOP("MainWindow", "Scan Terminé : Rien trouvé"),
    QT_TRANSLATE_NOOP("MainWindow", "Scan arrêté : %1 cartes au plus"),
    QT_TRANSLATE_NOOP("MainWindow", "Pas d'interface DMX"),
    QT_TRANSLATE_NOOP("MainWindow", "Scan arrêté : plus de %1 minutes"),
    // Transfers.
    QT_TRANSLATE_NOOP("MainWindow", "Init Carte"),
    QT_TRANSLATE_NOOP("MainWindow", "page: %1"),
    QT_TRANSLATE_NOOP("MainWindow", "Flash"),
    QT_TRANSLATE_NOOP("MainWindow", "Taille trop grande : %1 octets (max %2)"),
    // List, CSV and picture images.
    QT_TRANSLATE_NOOP("MainWindow", "Trop de mémoires : %1 lignes au plus"),
    QT_TRANSLATE_NOOP("MainWindow", "Err taille de lignes"),
    QT_TRANSLATE_NOOP("MainWindow", "Err valeur ligne %1 : \"%2\" (entier de 0 à 255)"),
    QT_TRANSLATE_NOOP("MainWindow", "Fichier trop grand : %1 octets de données au plus"),
    QT_TRANSLATE_NOOP("MainWindow", "Fichier trop grand : %1 octets au plus"),
    QT_TRANSLATE_NOOP("MainWindow", "Fichier vide"),
    QT_TRANSLATE_NOOP("MainWindow", "Image vide"),
    QT_TRANSLATE_NOOP("MainWindow", "Image trop grande : %1 x %2 = %3 pixels, %4 pixels au plus"),
    // Card rows.
    QT_TRANSLATE_NOOP("MainWindow", "Mode inconnu : %1"),
};

// One kTexts entry prepared for recognition. For "Taille trop grande : %1 octets (max %2)" the
// numbers are {1, 2}, and group g of a match belongs to numbers[g - 1].
struct Pattern
{
    // The untranslated literal, kept because it is the key of the translation lookup.
    const char *source;
    QRegularExpression match; // the whole text, one group per "%N" in order of appearance
    QVector<int> numbers;     // N of each group
};

// Walks the "%N" markers of each entry: the text between them is matched literally, and each
// marker becomes a capture group. The result keeps the order of kTexts, which is the order
// translated() tries.
QVector<Pattern> buildPatterns()
{
    // One digit only: "%12" is read as %1 followed by a plain 2, which is also how fill() reads
    // it.
    static const QRegularExpression marker(QStringLiteral("%(\\d)"));
    QVector<Pattern> patterns;
    for (const char *source : kTexts) {
        const QString text = QString::fromUtf8(source);
        Pattern p;
        p.source = source;
        QString expression = QStringLiteral("^");
        int from = 0;
        for (auto it = marker.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Without escaping, characters such as the parentheses in "(max %2)" would act as
            // expression syntax.
            expression += QRegularExpression::escape(text.mid(from, m.capturedStart() - from));
            // Lazy, so a value ends at the first place where the rest still matches: "Taille trop
            // grande : 70000 octets (max 65536)" gives 70000 and 65536.
            expression += QStringLiteral("(.*?)");
            p.numbers.append(m.captured(1).toInt());
            from = m.capturedEnd();
        }
        // The piece after the last marker, or the whole text when there is none. The two anchors
        // keep "Scan Terminé" from matching "Scan Terminé : Rien trouvé".
        expression += QRegularExpression::escape(text.mid(from)) + QStringLiteral("$");
        // Values (a CSV field, a file name) may hold anything, line breaks included.
        p.match = QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
        patterns.append(p);
    }
    return patterns;
}

// Puts the values into a translated text in one pass, so a value that itself contains "%1" stays as it is.
QString fill(const QString &text, const QVector<int> &numbers, const QStringList &values)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            // The digit is looked up in the numbers, not used as a position, so a translation may
            // reorder or repeat its markers. With numbers {1, 2} and values {"70000", "65536"},
            // "%2" finds index 1 and gives 65536.
            const int index = numbers.indexOf(text.at(i + 1).digitValue());
            if (index >= 0 && index < values.size()) {
                out += values.at(index);
                // Together with the loop's own step this passes both the % and its digit.
                ++i;
                continue;
            }
        }
        // A marker that has no value also ends up here and stays visible in the text.
        out += text.at(i);
    }
    return out;
}

} // namespace

QString translated(const QString &text)
{
    // Built once, at the first call: the expressions come from the French texts, so they hold for
    // every language.
    static const QVector<Pattern> patterns = buildPatterns();
    for (const Pattern &p : patterns) {
        const QRegularExpressionMatch m = p.match.match(text);
        if (!m.hasMatch())
            continue;
        QStringList values;
        // Group 0 is the whole match, so the values start at group 1.
        for (int g = 1; g <= p.numbers.size(); ++g)
            values.append(m.captured(g));
        // The first entry that matches decides; later ones are not tried.
        return fill(QCoreApplication::translate("MainWindow", p.source), p.numbers, values);
    }
    return text;
}

namespace {

// QT_TRANSLATE_NOOP only marks a literal for extraction and returns it unchanged; the lookup
// itself happens here.
QString text(const char *source)
{
    return QCoreApplication::translate("MainWindow", source);
}

} // namespace

QString cardName(const QString &name, const QString &address)
{
    // Both values go into one arg() call, which fills them in a single pass: a card name
    // containing "%2" stays as typed. The messages below with several values rely on the same
    // thing.
    return text(QT_TRANSLATE_NOOP("MainWindow", "'%1' (%2)")).arg(name.trimmed(), address);
}

QString configWritten(const QString &card)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "Configuration écrite dans %1")).arg(card);
}

QString listsWritten(const QString &card, int lines)
{
    // The arg() form that takes several values at once wants strings, hence the conversion of the
    // count.
    return text(QT_TRANSLATE_NOOP("MainWindow", "Listes écrites dans %1 : %2 lignes"))
        .arg(card, QString::number(lines));
}

QString csvWritten(const QString &card, int lines)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "Lignes CSV écrites dans %1 : %2 lignes"))
        .arg(card, QString::number(lines));
}

QString pictureWritten(const QString &card, int number)
{
    // Arguments follow the marker numbers, not their place in the sentence: the card is %1
    // although %2 comes first.
    return text(QT_TRANSLATE_NOOP("MainWindow", "Image %2 écrite dans %1")).arg(card, QString::number(number));
}

QString configSent(const QString &card)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "Configuration envoyée à %1 par le réseau")).arg(card);
}

QString listsSent(const QString &card, int lines)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "Listes envoyées à %1 par le réseau : %2 lignes"))
        .arg(card, QString::number(lines));
}

QString listsSentSerial(const QString &card, int bytes)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "Listes envoyées à %1 par USB (%2 octets), en attente de la carte"))
        .arg(card, QString::number(bytes));
}

QString noAnswer(const QString &card)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "%1 ne répond pas : vérifier la ligne DMX, l'adresse (UID) de la "
                                                "carte et son alimentation"))
        .arg(card);
}

QString incompleteWrite(const QString &card, int pagesAcked, int pagesTotal)
{
    // The adjacent literals form a single translation key, so changing any piece of it loses the
    // existing translations.
    return text(QT_TRANSLATE_NOOP("MainWindow", "%1 : écriture incomplète (%2 pages sur %3 acquittées) ; la carte "
                                                "n'a peut-être rien enregistré. Vérifier la ligne DMX et "
                                                "l'alimentation de la carte, puis recommencer."))
        .arg(card, QString::number(pagesAcked), QString::number(pagesTotal));
}

QString serialSendFailed(const QString &card)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "%1 : envoi impossible par USB ; vérifier le câble USB de la carte"))
        .arg(card);
}

QString networkOff(const QString &card)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "%1 : réseau inactif (option réseau)")).arg(card);
}

QString notForSerialCard(const QString &action)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "« %1 » n'existe pas pour la carte USB")).arg(action);
}

QString notForRdmCard(const QString &action)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "« %1 » n'existe que pour les cartes réseau")).arg(action);
}

QString notForModel(const QString &action, int model)
{
    return text(QT_TRANSLATE_NOOP("MainWindow", "« %1 » n'existe pas pour le modèle %2"))
        .arg(action, QString::number(model));
}

} // namespace cardtexts
