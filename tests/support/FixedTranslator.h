// Translations of the plugin's context set by a test, taking precedence over
// the shipped English ones: for texts the shipped file does not have, or
// has in another form than a test needs.
#ifndef TESTS_FIXEDTRANSLATOR_H
#define TESTS_FIXEDTRANSLATOR_H

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QTranslator>

class FixedTranslator : public QTranslator
{
public:
    QHash<QString, QString> texts;
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "DeviceMgrUIPlugin") != 0)
            return QString();
        return texts.value(QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
};

#endif // TESTS_FIXEDTRANSLATOR_H
