// One Ferrolume per configuration folder: a later start finds the first one
// and asks it to come to the front; a crashed first one leaves nothing that
// blocks the next start.
#include "ui/single_instance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace ferrolume;
namespace fs = std::filesystem;

// Runs several SingleInstance objects inside one process, so whether try_become_primary() succeeds
// depends on the configuration folder and on which objects are still alive. The tests take their
// folders from fresh QTemporaryDir objects, so none sees what another left behind. An object that
// is refused the primary role can still reach the holder, which announces the request through
// raise_requested.
class SingleInstanceTest : public QObject {
    Q_OBJECT

  private slots:
    void a_second_start_raises_the_first() {
        QTemporaryDir dir;
        const fs::path config = fs::path(dir.path().toStdString()) / "config";
        SingleInstance first(config);
        QVERIFY(first.try_become_primary());
        // The spy is connected before the request is made, since a signal emitted earlier would
        // not be counted.
        QSignalSpy raised(&first, &SingleInstance::raise_requested);

        SingleInstance second(config);
        QVERIFY(!second.try_become_primary());
        QVERIFY(second.ask_primary_to_raise());
        // QTRY_COMPARE keeps the event loop running while it waits, so the request may arrive
        // after ask_primary_to_raise() has returned.
        QTRY_COMPARE(raised.count(), 1);
    }

    void the_next_start_after_the_first_ended_is_primary() {
        QTemporaryDir dir;
        const fs::path config = fs::path(dir.path().toStdString()) / "config";
        {
            // The inner block destroys the first instance before the next one tries.
            SingleInstance first(config);
            QVERIFY(first.try_become_primary());
        }
        SingleInstance next(config);
        QVERIFY(next.try_become_primary());
        // A third object proves that the successor really holds the role and was not merely told
        // so.
        SingleInstance later(config);
        QVERIFY(!later.try_become_primary());
    }

    void separate_configurations_do_not_interfere() {
        QTemporaryDir one;
        QTemporaryDir two;
        SingleInstance first(fs::path(one.path().toStdString()));
        SingleInstance second(fs::path(two.path().toStdString()));
        QVERIFY(first.try_become_primary());
        QVERIFY(second.try_become_primary());
    }

    void an_unusable_configuration_folder_does_not_stop_the_start() {
        QTemporaryDir dir;
        const fs::path blocker = fs::path(dir.path().toStdString()) / "not_a_folder";
        QFile file(QString::fromStdString(blocker.string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A regular file stands where the parent folder should be, so "config" cannot be created
        // below it.
        SingleInstance instance(blocker / "config");
        QVERIFY(instance.try_become_primary());
    }

    void nobody_to_raise_is_reported() {
        QTemporaryDir dir;
        SingleInstance lone(fs::path(dir.path().toStdString()));
        // Nothing has become primary for this folder, not even this object, so the request must
        // return false.
        QVERIFY(!lone.ask_primary_to_raise(200));
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
