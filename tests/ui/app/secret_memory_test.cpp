// After a vault is unlocked through the interface and locked again, neither
// the password that was typed nor the vault's data key is left anywhere in
// the process's memory, freed memory included: every copy the program made on
// the way (entry, conversions, key derivation, unwrapping) was wiped before it
// was let go. The needles are drawn at run time, so no literal holds them.
// Under AddressSanitizer freed blocks wait in quarantine untouched, so every
// unwiped copy freed on the way is still there to be found; the system
// allocator reuses freed blocks quickly, so there the search mostly catches
// the copies that are still alive.
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "ui/app.h"
#include "ui/components/change_password_dialog.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/session_lock_watcher.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/process_memory.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/locked_view.h"
#include "ui/views/vault_view.h"
#include "utils/secure_random.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t PASSWORD_LENGTH = 48;
// Allocators write their own bookkeeping over the first bytes of a freed
// block, so only what follows them is searched for: a copy anywhere else
// contains it whole just the same.
constexpr std::size_t ALLOCATOR_HEAD = 16;
// Long enough to be the password's alone, short enough to have been held
// while the entry's storage was still growing.
constexpr std::size_t TYPED_BEGINNING = 20;
constexpr char ALPHABET[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

SecretText random_password() {
    SecretText password;
    const Bytes draws = secure_random_bytes(PASSWORD_LENGTH);
    for (const std::uint8_t draw : draws)
        password.push_back(ALPHABET[draw % (sizeof(ALPHABET) - 1)]);
    return password;
}

// The password as QString stores it (UTF-16, little-endian on this machine).
SecureBuffer utf16_of(const SecretText& password) {
    SecureBuffer utf16(password.size() * 2);
    for (std::size_t i = 0; i < password.size(); ++i)
        utf16.data()[2 * i] = static_cast<std::uint8_t>(password.view()[i]);
    return utf16;
}

OwnCopy own(ByteView bytes) {
    return {bytes.data(), bytes.size()};
}

QString where(const std::vector<std::uintptr_t>& found, const std::string& reason) {
    if (!reason.empty())
        return QString::fromStdString(reason);
    QStringList addresses;
    for (const std::uintptr_t address : found)
        addresses << QString::number(address, 16);
    return QStringLiteral("copies left at 0x") + addresses.join(QStringLiteral(", 0x"));
}

}  // namespace

class SecretMemoryTest : public QObject {
    Q_OBJECT

  private slots:
    void unlocking_then_locking_leaves_no_password_or_key_behind() {
        QTemporaryDir root_dir;
        QVERIFY(root_dir.isValid());
        const fs::path root(root_dir.path().toStdString());
        const SecretText password = random_password();
        const std::string vault_id = register_cheap_vault(root, password);
        SecureBuffer dek;
        {
            FerrolumeApp app(root / "config");
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            auto* locked = qobject_cast<LockedView*>(app.workspace_content());
            QVERIFY(locked != nullptr);
            locked->findChild<QLineEdit*>(QStringLiteral("entry_password"))->setFocus();
            // Key by key, as typed: no QString of the whole password is made here.
            for (const char c : password.view())
                QTest::keyClick(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")), c);
            // The search sees what is there: the entry holds the typed text now.
            QVERIFY(!copies_of(utf16_of(password).view(), password).empty());
            QTest::mouseClick(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")),
                              Qt::LeftButton);

            // The key is derived on a worker; the browser comes when it is done.
            QTRY_VERIFY(qobject_cast<VaultView*>(app.workspace_content()) != nullptr);
            auto* unlocked = qobject_cast<VaultView*>(app.workspace_content());
            const VaultManager& manager = *app.vault_managers().at(vault_id);
            QVERIFY(manager.is_unlocked());
            dek = SecureBuffer::copy_of(*VaultManagerTestAccess::dek(manager));
            QVERIFY(!copies_of(dek.view(), password, &dek).empty());  // the manager's own

            QTest::mouseClick(unlocked->findChild<QPushButton*>(QStringLiteral("btn_lock")),
                              Qt::LeftButton);
            QTRY_VERIFY(qobject_cast<LockedView*>(app.workspace_content()) != nullptr);
            QVERIFY(!manager.is_unlocked());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();

            // While the window is still open and locked, and again once it is gone.
            expect_no_copies(password, &dek);
            if (QTest::currentTestFailed())
                return;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expect_no_copies(password, &dek);
    }

    // A view replaced by the lock, and a dialog going with it or closed by
    // it, hold what was typed in them: it must be wiped, not merely emptied.
    void the_lock_wipes_what_was_typed_in_views_and_dialogs_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("locked view, screen locked") << "locked_view";
        QTest::newRow("password dialog of a vault being locked") << "vault_dialog";
        QTest::newRow("create dialog, screen locked") << "create_dialog";
    }
    void the_lock_wipes_what_was_typed_in_views_and_dialogs() {
        QFETCH(QString, where);
        QTemporaryDir root_dir;
        QVERIFY(root_dir.isValid());
        const fs::path root(root_dir.path().toStdString());
        const SecretText password = random_password();
        const std::string vault_id = register_cheap_vault(root, password);
        const SecretText typed = random_password();
        {
            FerrolumeApp app(root / "config");
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            QLineEdit* entry = nullptr;
            if (where == QLatin1String("vault_dialog")) {
                FerrolumeAppTestAccess::unlock(app, vault_id, password);
                auto* view = qobject_cast<VaultView*>(app.workspace_content());
                QVERIFY(view != nullptr);
                view->findChild<QPushButton*>(QStringLiteral("btn_change_password"))->click();
                QCOMPARE(open_dialogs_of<ChangePasswordDialog>().size(), std::size_t{1});
                entry = open_dialogs_of<ChangePasswordDialog>().front()->findChild<QLineEdit*>(
                    QStringLiteral("current_pwd_entry"));
            } else if (where == QLatin1String("create_dialog")) {
                emit app.sidebar()->createVaultRequested();
                QCOMPARE(open_dialogs_of<CreateVaultDialog>().size(), std::size_t{1});
                entry = open_dialogs_of<CreateVaultDialog>().front()->findChild<QLineEdit*>(
                    QStringLiteral("pwd_entry"));
            } else {
                auto* locked = qobject_cast<LockedView*>(app.workspace_content());
                QVERIFY(locked != nullptr);
                entry = locked->findChild<QLineEdit*>(QStringLiteral("entry_password"));
            }
            QVERIFY(entry != nullptr);
            entry->setFocus();
            for (const char c : typed.view())
                QTest::keyClick(entry, c);
            QVERIFY(!copies_of(utf16_of(typed).view(), typed).empty());

            // The vault's own lock request (its folder now holds another
            // vault) closes no dialog: the view goes, the dialog with it.
            if (where == QLatin1String("vault_dialog"))
                FerrolumeAppTestAccess::lock_vault(app, vault_id);
            else
                emit app.session_lock_watcher()->screen_locked();
            QVERIFY(qobject_cast<LockedView*>(app.workspace_content()) != nullptr);
            expect_no_copies(typed);
            if (QTest::currentTestFailed())
                return;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            expect_no_copies(typed);
        }
    }

  private:
    // A cheap vault opening with `password`, registered in root/config.
    static std::string register_cheap_vault(const fs::path& root, const SecretText& password) {
        const std::string vault_id =
            testing_support::create_cheap_vault(root / "vault", "Secreto", password.view());
        AppConfig config(root / "config");
        config.is_onboarded = true;
        config.register_vault(vault_id, "Secreto", root / "vault");
        config.save();
        return vault_id;
    }

    // Copies of `bytes` (its first bytes aside) other than the test's own.
    static std::vector<std::uintptr_t> copies_of(ByteView bytes, const SecretText& password,
                                                 const SecureBuffer* dek = nullptr) {
        std::vector<OwnCopy> own_copies = {own(password.bytes()), own(bytes)};
        if (dek != nullptr)
            own_copies.push_back(own(dek->view()));
        std::string reason;
        return find_in_writable_memory(bytes.subspan(ALLOCATOR_HEAD), own_copies, reason);
    }

    // Without `dek`, only the password is searched for.
    static void expect_no_copies(const SecretText& password, const SecureBuffer* dek = nullptr) {
        const SecureBuffer utf16 = utf16_of(password);
        std::vector<OwnCopy> own_copies = {own(password.bytes()), own(utf16.view())};
        struct Search {
            const char* what;
            ByteView needle;
        };
        std::vector<Search> searches = {
            {"password (UTF-8)", password.bytes().subspan(ALLOCATOR_HEAD)},
            {"password (UTF-16)", utf16.view().subspan(ALLOCATOR_HEAD)},
            // What the entry held part-way through the typing.
            {"typed beginning (UTF-16)",
             utf16.view().subspan(ALLOCATOR_HEAD, TYPED_BEGINNING * 2 - ALLOCATOR_HEAD)},
        };
        if (dek != nullptr) {
            own_copies.push_back(own(dek->view()));
            searches.push_back({"data key", dek->view().subspan(ALLOCATOR_HEAD)});
        }
        for (const Search& search : searches) {
            std::string reason;
            const auto found = find_in_writable_memory(search.needle, own_copies, reason);
            QVERIFY2(reason.empty() && found.empty(),
                     qPrintable(QString::fromLatin1(search.what) + QStringLiteral(": ") +
                                where(found, reason)));
        }
    }
};

QTEST_MAIN(SecretMemoryTest)
#include "secret_memory_test.moc"
