// The program itself: a second start while one is running hands over to the
// first and ends at once with status 0.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class MainTest : public QObject {
    Q_OBJECT

  private:
    static QString program() {
        return QFileInfo(QCoreApplication::applicationDirPath() + "/../../src/ui/ferrolume")
            .absoluteFilePath();
    }

    static void prepare(QProcess& process, const QString& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProgram(program());
    }

  private slots:
    void a_second_start_ends_with_status_0_and_the_first_keeps_running() {
        if (!QFileInfo::exists(program()))
            QSKIP("the ferrolume program is not built");
        QTemporaryDir home;
        QProcess first;
        prepare(first, home.path());
        first.start();
        QVERIFY(first.waitForStarted());
        // The first instance listens as soon as it holds the lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.path() + "/.ferrolume/ferrolume.sock"),
                                 30000);

        QProcess second;
        prepare(second, home.path());
        second.start();
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        first.waitForFinished(10000);
    }
};

QTEST_MAIN(MainTest)
#include "main_test.moc"
