/*
 * Each slot answers with one signal that carries the caller's id, which pairs it with its request.
 */
#include "Access/cPasswordChecker.h"

#include "Access/cExpertAccess.h"
#include "Core/registry.h"

void cPasswordChecker::check(quint64 id, const QString& verifier, const QString& password)
{
    // An empty verifier never matches, and verify() is not called.
    emit checked(id, !verifier.isEmpty() && cExpertAccess::verify(verifier, password));
}

void cPasswordChecker::find(quint64 id, const QString& password)
{
    bool matched = false;
    const cExpertAccess::Login login = expertAccess->accessExtRequest(password, &matched);
    emit found(id, matched, login.first, login.second);
}
