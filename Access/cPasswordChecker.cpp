#include "Access/cPasswordChecker.h"

#include "Access/cExpertAccess.h"

void cPasswordChecker::check(quint64 id, const QString& verifier, const QString& password)
{
    emit checked(id, !verifier.isEmpty() && cExpertAccess::verify(verifier, password));
}
