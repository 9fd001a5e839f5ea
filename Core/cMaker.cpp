/*
 * Gives the maker's web address, which the build supplies as a string literal.
 */
#include "Core/cMaker.h"

QString cMaker::webSite()
{
    return QStringLiteral(RAVELSTOCK_WEBSITE);
}
