// Every key the plugin's code hands to the translator has an English text,
// so that no user ever reads a bare "IDS_" key.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTranslator>
#include <QtTest/QtTest>

class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyInTheSourcesHasAText();
    void attemptPromptsEndWithTheCount_data();
    void attemptPromptsEndWithTheCount();

private:
    bool load(QTranslator& plugin, QTranslator& host);
};

bool tst_Translations::load(QTranslator& plugin, QTranslator& host)
{
    const QString dir = QStringLiteral(DEVMGR_QM_DIR);
    return plugin.load(QStringLiteral("DeviceMgrUIPlugin_en"), dir)
           && host.load(QStringLiteral("TarvexPlugin_en"), dir);
}

void tst_Translations::everyKeyInTheSourcesHasAText()
{
    QTranslator plugin;
    QTranslator host;
    QVERIFY(load(plugin, host));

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

    QStringList missing;
    for (const QString& key : qAsConst(keys)) {
        const QByteArray k = key.toUtf8();
        if (plugin.translate("DeviceMgrUIPlugin", k.constData()).isEmpty()
            && host.translate("TarvexPlugin", k.constData()).isEmpty())
            missing << key;
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void tst_Translations::attemptPromptsEndWithTheCount_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("PIN") << QStringLiteral("IDS_MAINFRM_PIN_REMAIN_PROMPT");
    QTest::newRow("PUK") << QStringLiteral("IDS_MAINFRM_PUK_REMAIN_PROMPT");
}

void tst_Translations::attemptPromptsEndWithTheCount()
{
    QFETCH(QString, key);
    QTranslator plugin;
    QTranslator host;
    QVERIFY(load(plugin, host));
    // The dialogs keep the text before "%d" and append the count.
    const QString text = plugin.translate("DeviceMgrUIPlugin", key.toUtf8().constData());
    QVERIFY2(text.endsWith(QLatin1String("%d")), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
