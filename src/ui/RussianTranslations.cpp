/*
 * Makes Russian the default locale, then loads and installs the matching qtbase translator; the
 * application object must exist first.
 */
#include "ui/RussianTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kolvex::ui {

bool installRussianTranslations() {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Stays in force even when the load below fails.
    QLocale::setDefault(russian);
    // The application owns the translator, which must outlive this call.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace kolvex::ui
