/*
 * Looks up texts by key and context in the translators installed on the application, and loads or
 * removes translator files at run time. Lookups go through QCoreApplication, so a newly installed
 * file counts from the next call on, while strings fetched earlier keep their wording.
 */
#include "Change.h"

#include "HostState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QTranslator>

namespace {

// Translators installed through installTranslations, so that an empty path
// can take back exactly these and leave any others of the application.
QList<QTranslator*>& installedTranslators()
{
    static QList<QTranslator*> translators;
    return translators;
}

} // namespace

QString Change::tr(const QString& key, const QString& context)
{
    if (key.isEmpty())
        return key;
    // A key that no translator knows comes back unchanged.
    return QCoreApplication::translate(context.toUtf8().constData(), key.toUtf8().constData());
}

namespace HostStub {

bool installTranslations(const QString& qmFile)
{
    QList<QTranslator*>& translators = installedTranslators();
    if (qmFile.isEmpty()) {
        for (QTranslator* translator : qAsConst(translators)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        translators.clear();
        return true;
    }
    auto* translator = new QTranslator;
    if (!translator->load(qmFile)) {
        qCWarning(lcHost) << "cannot load translations from" << qmFile;
        delete translator;
        return false;
    }
    // The translator installed last is searched first, so a later file overrides earlier ones.
    if (!QCoreApplication::installTranslator(translator)) {
        qCWarning(lcHost) << "translations of" << qmFile << "not installed (no application?)";
        delete translator;
        return false;
    }
    // The application takes no ownership; this list keeps the pointer for the later delete.
    translators.append(translator);
    return true;
}

} // namespace HostStub
