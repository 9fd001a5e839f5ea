#pragma once

#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

// The access registry: users (password verifier, name, level) and the panel
// login. An external interface (the Modbus slave) looks its masters' passwords
// up here but holds each login itself, per connection: the registry keeps no
// external login that one connection could lend another. A level is a byte of
// right bits: 1 channels, 2 setpoints, 4 display, 8 system, 16 modelling,
// 32 protection; the named levels are 0 ordinary, 63 expert, 127 quality
// control, 255 factory.
//
// No password is kept in the clear: every table key is a salted PBKDF2 verifier
// ("pbkdf2-sha256$<iterations>$<salt>$<hash>"); a clear key handed in (a user
// read from an older users file, a user added on the panel) is hashed on entry.
// The built-in factory, quality-control and default expert passwords are device
// settings held only as verifiers (tools/ravelstock-passwd makes one).
//
// cExpertAccess: users keyed by salted PBKDF2-SHA256 verifiers
// (pbkdf2-sha256$<iterations>$<salt>$<hash>); clear passwords handed in are
// hashed on entry. The built-in factory, quality-control and default expert
// passwords exist only as verifiers (delivered values in the source;
// tools/ravelstock-passwd makes and checks one). "./protect.dat" stores "salt"
// and "hash" per user; a file (or backup) with clear "pass" values is rewritten
// hashed right after reading, its backup included.
class cExpertAccess
{
public:
    using Login = QPair<QString, unsigned char>;
    using UserMap = QMap<QString, QPair<QString, unsigned char>>;

    static constexpr unsigned char levelOrdinary = 0;
    static constexpr unsigned char levelExpert = 63;
    static constexpr unsigned char levelQuality = 127;
    static constexpr unsigned char levelFactory = 255;
    // The right bits of a level; checkPermission asks for a set of them.
    enum Right : unsigned char {
        RightChannels = 0x01,
        RightSetpoints = 0x02,
        RightDisplay = 0x04, // groups, diagrams, markers
        RightSystem = 0x08,
        RightModelling = 0x10,
        RightProtection = 0x20, // users and passwords
        RightQuality = 0x40, // quality control: settings for all channels or a group
    };
    // The six rights a user's boxes set; holding all of them is the expert's level.
    static constexpr unsigned char rightsAll = 0x3F;
    static QString ordinaryName() { return QStringLiteral("ОБЫЧНЫЙ"); }

    // One user as stored: the verifier and the pair shown at login.
    struct User
    {
        QString verifier;
        QString name;
        unsigned char level = 0;
    };

    // The verifiers of the three built-in passwords.
    struct BuiltInVerifiers
    {
        QString factory;
        QString quality;
        QString expert;
    };
    // The device's settings (the delivered configuration unless replaced).
    static BuiltInVerifiers builtInVerifiers();
    // Replaces the built-in verifiers (factory configuration, tests); takes
    // effect at the next addPasswords.
    static void setBuiltInVerifiers(const BuiltInVerifiers& verifiers);

    // The one registry, made on the first call. The application root calls it
    // once and publishes it as expertAccess (Core/registry.h), the only way
    // the program reaches it.
    static cExpertAccess* getInstance();

    // Replaces the table by the built-in users plus these (keys: verifiers or
    // clear passwords, hashed here; an empty password is refused).
    void addPasswords(UserMap users);
    // The same with the users in their order: of two users that accept one
    // password, the later one is found.
    void setUsers(const QVector<User>& users);

    Login accessRequest(QString password, bool apply);
    // The same, telling whether a user matched (a failed match also returns
    // the ordinary user).
    Login accessRequest(const QString& password, bool apply, bool* matched);
    // The login a password gives an external interface, for the caller to
    // hold for the one connection that sent it; ("ОБЫЧНЫЙ", 0) and *matched
    // false for a wrong password. Nothing is logged or kept here: the caller
    // logs (logExtRequest) so that a run of wrong guesses takes one line.
    Login accessExtRequest(const QString& password, bool* matched = nullptr) const;
    static void logExtRequest(bool matched, const QString& user);
    // A wrong external password that is the count-th of a run over all
    // addresses: the first is logged as logExtRequest does, later ones
    // with their count.
    static void logExtFailures(int count);
    // Looks a password up without logging in; false when no user matches.
    bool findUser(const QString& password, Login* found) const;

    Login panelLogin() const;
    void setPanelLogin(const Login& login); // the menu logs out with (ОБЫЧНЫЙ, 0)

    // Users that belong in the users file: no built-in user, and no user whose
    // password is a built-in password.
    QVector<User> storedUsers() const;
    // The same as a map from verifier, for the users page to edit and hand back.
    UserMap getPasswords() const;
    int userCount() const;
    // Every user of the table, built-in ones included, in table order: the
    // working copy of the users page.
    QVector<User> allUsers() const;

    // Password verifiers. A verifier naming a round count outside this range
    // matches nothing: a users file must not make a check take minutes.
    static constexpr int minRounds = 1000;
    static constexpr int maxRounds = 100000;
    static QString makeVerifier(const QString& password);
    static bool verify(const QString& verifier, const QString& password);
    static bool isVerifier(const QString& key);
    // How a secret is stored: "" stays "", a verifier stays as it is, a clear
    // value becomes its verifier.
    static QString storedForm(const QString& secret);
    // The two fields of a verifier as the users file stores them.
    static bool splitVerifier(const QString& verifier, QString* salt, QString* hash);
    static QString joinVerifier(const QString& salt, const QString& hash);

private:
    cExpertAccess();

    struct Entry
    {
        QString verifier;
        QString name;
        unsigned char level = 0;
        bool stored = true; // false for the built-in users and their passwords
    };
    mutable QMutex m_mutex; // the table and the panel login
    QVector<Entry> m_table; // searched from the end
    Login m_panel;
};
