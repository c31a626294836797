// Release builds refuse core dumps and same-user tracing, so an unlocked
// vault's key cannot be read from a crash dump or another process.
#include "ui/process_hardening.h"

#include <QTest>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

using namespace ferrolume;

class ProcessHardeningTest : public QObject {
    Q_OBJECT

  private slots:
    void release_builds_refuse_dumps_and_tracing() {
#if !defined(__linux__)
        QSKIP("Linux process controls only");
#else
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &before), 0);
        const int dumpable_before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);

        harden_process();

        rlimit after{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &after), 0);
        if (process_hardening_enabled()) {
            QCOMPARE(after.rlim_cur, rlim_t(0));
            QCOMPARE(after.rlim_max, rlim_t(0));
            QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        } else {
            // Debug and sanitizer builds keep dumps for diagnosis.
            QCOMPARE(after.rlim_cur, before.rlim_cur);
            QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), dumpable_before);
        }
#endif
    }
};

QTEST_MAIN(ProcessHardeningTest)
#include "process_hardening_test.moc"
