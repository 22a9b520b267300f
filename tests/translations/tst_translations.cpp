// Every key the plugin's code hands to the translator has a text in every
// shipped language, so that no user ever reads a bare "IDS_" key, and each
// text keeps what the code fills in or cuts at (placeholders, file patterns).
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTranslator>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtTest/QtTest>

namespace {

// Serves as the context name inside the catalogues and as the base of the .ts and .qm file names,
// so "DeviceMgrUIPlugin" with language "ar" leads to DeviceMgrUIPlugin_ar.ts. Changing it here
// means renaming both.
const char kPluginContext[] = "DeviceMgrUIPlugin";
const char kHostContext[] = "TarvexPlugin";

struct Message
{
    QString text;
    // The disambiguation text. QTranslator looks a message up by context, key and this comment, so
    // it is kept for the .qm comparison.
    QString comment;
    bool finished = true;
};

// context -> key -> message, as written in a .ts file.
using Catalogue = QMap<QString, QMap<QString, Message>>;

// The build passes the list as one comma-separated string. Empty parts are dropped, so "en,,ar"
// gives two languages and no row with an empty name.
QStringList languages()
{
    return QStringLiteral(DEVMGR_LANGUAGES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Reads one .ts file; an empty catalogue with `error` set when it cannot.
Catalogue readTs(const QString& path, QString* error)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString key;
    QString comment;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("source")) {
            key = xml.readElementText();
            // The comment element is optional and comes after the source. Without this reset a
            // message that has none would inherit the comment of the message before it.
            comment.clear();
        } else if (name == QLatin1String("comment")) {
            comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            Message message;
            // Attributes belong to the current start element, so they are read before
            // readElementText() moves the reader on to the end tag. Any type at all, such as
            // "unfinished" or "vanished", marks the message as not finished.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            message.finished = type.isEmpty();
            message.comment = comment;
            message.text = xml.readElementText();
            // Messages are stored by context and key alone; if a key occurs twice in a context,
            // the later one replaces the earlier.
            catalogue[context][key] = message;
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return catalogue;
}

// Merges the plugin's and the host's file for one language. Since readTs() never clears `error`, a
// failure in the first file stays visible after the second has been read well.
Catalogue readLanguage(const QString& language, QString* error)
{
    Catalogue all;
    for (const char* base : {kPluginContext, kHostContext}) {
        const QString path = QStringLiteral(DEVMGR_TS_DIR "/%1_%2.ts").arg(QLatin1String(base), language);
        const Catalogue one = readTs(path, error);
        for (auto it = one.cbegin(); it != one.cend(); ++it)
            all[it.key()] = it.value();
    }
    return all;
}

// What the code relies on in a text: printf and Qt placeholders, the file
// dialog's patterns in brackets and its ";;" separators; sorted, with
// repeats, so that both the set and the count compare.
QStringList structure(const QString& text)
{
    // For "Keys (*.pem *.cer);;All (*)" the sorted tokens are "(*)", "(*.pem *.cer)" and ";;". The
    // words around them are ignored, and so is their order, which a translation may change.
    static const QRegularExpression pattern(QStringLiteral("%[sd]|%[0-9]+|\\(\\*[^)]*\\)|;;"));
    QStringList tokens;
    for (auto match = pattern.globalMatch(text); match.hasNext();)
        tokens << match.next().captured(0);
    tokens.sort();
    return tokens;
}

// True only if both .qm files load; the host's is not tried once the plugin's has failed.
bool load(const QString& language, QTranslator& plugin, QTranslator& host)
{
    const QString dir = QStringLiteral(DEVMGR_QM_DIR);
    return plugin.load(QLatin1String(kPluginContext) + QLatin1Char('_') + language, dir) &&
           host.load(QLatin1String(kHostContext) + QLatin1Char('_') + language, dir);
}

void addLanguageRows()
{
    QTest::addColumn<QString>("language");
    for (const QString& language : languages())
        QTest::newRow(qPrintable(language)) << language;
}

} // namespace

// Qt Test runs the slots in the order declared and calls each test once per row of its _data slot.
// A failed check ends only the current row.
class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void shipsSeveralLanguages();
    void everyKeyIsTranslatedKeepingItsPlaceholders_data();
    void everyKeyIsTranslatedKeepingItsPlaceholders();
    void everyKeyInTheSourcesHasAText_data();
    void everyKeyInTheSourcesHasAText();
    void attemptPromptsEndWithTheCount_data();
    void attemptPromptsEndWithTheCount();
    void windowsFollowTheDirectionOfTheScript_data();
    void windowsFollowTheDirectionOfTheScript();
};

void tst_Translations::shipsSeveralLanguages()
{
    // The list comes from the build; an empty or English-only list would let
    // every table below pass on nothing.
    const QStringList list = languages();
    // English has to be in the list because the catalogue comparison takes its keys and
    // placeholders from it.
    QVERIFY(list.contains(QStringLiteral("en")));
    QVERIFY2(list.size() >= 4, qPrintable(list.join(QLatin1Char(' '))));
}

void tst_Translations::everyKeyIsTranslatedKeepingItsPlaceholders_data()
{
    addLanguageRows();
}

void tst_Translations::everyKeyIsTranslatedKeepingItsPlaceholders()
{
    QFETCH(QString, language);
    QString error;
    // English is the yardstick for every row, its own included: there the placeholder check
    // compares the text with itself, while the finished, empty and .qm checks still count.
    const Catalogue english = readLanguage(QStringLiteral("en"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Catalogue translated = readLanguage(language, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QTranslator plugin;
    QTranslator host;
    QVERIFY(load(language, plugin, host));

    // Faults are gathered and reported together at the end, so one run shows all of a language's
    // problems instead of the first.
    QStringList faults;
    int keys = 0;
    for (auto context = english.cbegin(); context != english.cend(); ++context) {
        const QTranslator& compiled = context.key() == QLatin1String(kPluginContext) ? plugin : host;
        const QByteArray contextName = context.key().toUtf8();
        // A context the translation lacks yields an empty map, and each of its English keys is
        // then reported as missing. The const reference keeps the returned temporary alive for the
        // loop.
        const QMap<QString, Message>& theirs = translated.value(context.key());
        for (auto it = context.value().cbegin(); it != context.value().cend(); ++it) {
            ++keys;
            const QString where = context.key() + QLatin1Char('/') + it.key();
            if (!theirs.contains(it.key())) {
                faults << where + QStringLiteral(": missing");
                continue;
            }
            const Message& message = theirs.value(it.key());
            if (!message.finished)
                faults << where + QStringLiteral(": unfinished");
            if (message.text.trimmed().isEmpty())
                faults << where + QStringLiteral(": empty");
            if (structure(message.text) != structure(it.value().text))
                faults << where + QStringLiteral(": placeholders ") +
                              structure(message.text).join(QLatin1Char(' ')) +
                              QStringLiteral(" instead of ") +
                              structure(it.value().text).join(QLatin1Char(' '));
            // What lrelease built is what the host installs.
            if (compiled.translate(contextName.constData(), it.key().toUtf8().constData(),
                                   message.comment.isEmpty()
                                       ? nullptr
                                       : message.comment.toUtf8().constData()) != message.text)
                faults << where + QStringLiteral(": the .qm file differs from the .ts file");
        }
        // The loop above walks the English keys only, so keys that exist just in the translation
        // need this pass in the other direction.
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
            if (!context.value().contains(it.key()))
                faults << context.key() + QLatin1Char('/') + it.key() +
                              QStringLiteral(": no such English key");
        }
    }
    // With empty catalogues the loops would find no faults and the test would pass; this demands a
    // plausible number of keys.
    QVERIFY(keys > 100);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_Translations::everyKeyInTheSourcesHasAText_data()
{
    addLanguageRows();
}

void tst_Translations::everyKeyInTheSourcesHasAText()
{
    QFETCH(QString, language);
    QTranslator plugin;
    QTranslator host;
    QVERIFY(load(language, plugin, host));

    // Matches only string literals that consist of a key and nothing else, wherever they stand,
    // comments included. Keys put together at run time are not seen.
    const QRegularExpression keyPattern(QStringLiteral("\"(IDS_[A-Z0-9_]+)\""));
    QSet<QString> keys;
    QDirIterator it(QStringLiteral(DEVMGR_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = keyPattern.globalMatch(text); match.hasNext();)
            keys.insert(match.next().captured(1));
    }
    // A wrong source directory would give no files and so nothing to miss.
    QVERIFY(!keys.isEmpty());

    QStringList missing;
    for (const QString& key : qAsConst(keys)) {
        const QByteArray k = key.toUtf8();
        // A text in either context is enough; translate() returns a null string when it finds
        // none.
        if (plugin.translate(kPluginContext, k.constData()).isEmpty() &&
            host.translate(kHostContext, k.constData()).isEmpty())
            missing << key;
    }
    // A QSet has no fixed order, so sorting keeps the failure message the same between runs.
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void tst_Translations::attemptPromptsEndWithTheCount_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    const struct
    {
        const char* name;
        const char* key;
    } prompts[] = {
        {"PIN", "IDS_MAINFRM_PIN_REMAIN_PROMPT"},
        {"PUK", "IDS_MAINFRM_PUK_REMAIN_PROMPT"},
        {"unlock code", "IDS_MAINFRM_CARDLOCKDLG_LEFTTIMES"},
    };
    // One row per pair of language and prompt, named like "ar PIN", so a failure points at the
    // exact text.
    for (const QString& language : languages()) {
        for (const auto& prompt : prompts)
            QTest::addRow("%s %s", qPrintable(language), prompt.name)
                << language << QString::fromLatin1(prompt.key);
    }
}

void tst_Translations::attemptPromptsEndWithTheCount()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QTranslator plugin;
    QTranslator host;
    QVERIFY(load(language, plugin, host));
    // The dialogs keep the text before the first "%d" and append the count:
    // a sentence that goes on after it would lose its end, one with the
    // count first would show no words at all.
    const QString text = plugin.translate(kPluginContext, key.toUtf8().constData());
    // "PIN left: %d" has 12 characters and its first "%d" at 10, which is 12 - 2, so it passes.
    // "%d of %d" ends correctly but has its first at 0, not 6, and fails the second check. A bare
    // "%d" passes both and fails the third. A key without a text fails here.
    QVERIFY2(text.endsWith(QLatin1String("%d")), qPrintable(text));
    QVERIFY2(text.indexOf(QLatin1String("%d")) == text.size() - 2, qPrintable(text));
    QVERIFY2(!text.left(text.size() - 2).trimmed().isEmpty(), qPrintable(text));
}

void tst_Translations::windowsFollowTheDirectionOfTheScript_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // Only "ar" is expected to run right to left; another such language has to be added to this
    // condition.
    for (const QString& language : languages())
        QTest::newRow(qPrintable(language))
            << language << (language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

void tst_Translations::windowsFollowTheDirectionOfTheScript()
{
    QFETCH(QString, language);
    QFETCH(Qt::LayoutDirection, direction);
    // Qt lays out every window from the installed translations' direction,
    // as the host installs them.
    QTranslator plugin;
    QTranslator host;
    QVERIFY(load(language, plugin, host));
    QCoreApplication::installTranslator(&plugin);
    QCoreApplication::installTranslator(&host);
    // Delivers any language change still queued for the application, so that the direction read
    // next already reflects both translators.
    QCoreApplication::sendPostedEvents(qApp, QEvent::LanguageChange);
    // Kept and compared only after the translators are removed, so a mismatch returns with the
    // application already restored.
    const Qt::LayoutDirection seen = QGuiApplication::layoutDirection();
    QCoreApplication::removeTranslator(&host);
    QCoreApplication::removeTranslator(&plugin);
    QCoreApplication::sendPostedEvents(qApp, QEvent::LanguageChange);
    QCOMPARE(seen, direction);
    // Confirms that the removal took effect; otherwise the direction of one row could carry over
    // into the next.
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

// Supplies the application object that installTranslator(), qApp and layoutDirection() depend on.
QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
