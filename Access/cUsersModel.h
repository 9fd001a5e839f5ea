#pragma once

#include "Access/cExpertAccess.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

class cLoginBackoff;

// The working copy of the user table that the users page edits: password
// verifier -> (name, rights), ordered by verifier. Only users with rights up
// to 126 are listed; the others (factory, quality control) ride along
// untouched. The expert named "ЭКСПЕРТ" with rights 63 keeps its name and
// rights and cannot be deleted. Nothing here reaches the access registry
// until users() is handed to cExpertAccess::setUsers.
//
// Passwords are kept as verifiers only. A password change is refused when the
// text is already a password of the table (any user's, the built-in ones
// included, or the user's own), with one message for every case so that the
// refusal never says whose it is; refusals are held back like wrong logins.
// New users get an unknowable random password until one is set. add() and
// changePassword() hash: run them off the GUI thread.
class cUsersModel
{
public:
    using Pair = QPair<QString, unsigned char>;

    enum Result {
        Done,
        NoUser, // nothing selected: nothing recorded
        ProtectedExpert,
        EmptyName,
        LongName,
        EmptyPassword,
        PasswordRefused,
    };

    static constexpr int maxNameLength = 16;
    static constexpr unsigned char maxListedRights = 126;

    explicit cUsersModel(const QVector<cExpertAccess::User>& table);

    // The listed users in verifier order, as (name, rights).
    QVector<Pair> listed() const;
    // The place of the user of `key` in listed(); -1 when not listed.
    int listedIndexOf(const QString& key) const;
    // The first verifier whose entry is exactly this pair; empty when none.
    QString keyOf(const Pair& pair) const;
    bool contains(const QString& key) const { return m_users.contains(key); }
    Pair entry(const QString& key) const { return m_users.value(key); }
    int size() const { return m_users.size(); }

    static bool isProtected(const Pair& pair);
    static Result checkName(const QString& name);

    // The user of `key` (shown as `pair`) gets the rights of the six boxes;
    // bits 6 and 7 go.
    Result setRights(const QString& key, const Pair& pair, unsigned char rights);
    Result rename(const QString& key, const Pair& pair, const QString& name);
    Result remove(const QString& key, const Pair& pair);
    // A user with rights 0 and a random password nobody knows; returns its key.
    QString add(const QString& name);
    // Moves the user of `key` to a new password; *newKey is its new verifier.
    Result changePassword(const QString& key, const QString& password, QString* newKey);

    // The table to put in force: every entry but the built-in factory and
    // quality-control users, which the registry adds itself.
    QVector<cExpertAccess::User> users() const;

    // The hold-back of refused password choices (not owned); the panel's own
    // one when not set.
    void setBackoff(cLoginBackoff* backoff) { m_backoff = backoff; }
    static cLoginBackoff* panelBackoff();

private:
    QMap<QString, Pair> m_users;
    cLoginBackoff* m_backoff = nullptr;
};
