// The program itself: a second start while one is running hands over to the
// first and ends at once with status 0; --help and --version print and end
// without a window, also where no display is available.
#include <QCoreApplication>
#include <QDir>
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
    void help_and_version_print_and_end_without_a_display_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--help") << "--help"
                                << "Uso: ferrolume [--help | --version]";
        QTest::newRow("-h") << "-h"
                            << "Uso: ferrolume [--help | --version]";
        QTest::newRow("--version") << "--version"
                                   << "ferrolume ";
        QTest::newRow("--version after other arguments") << "--version"
                                                         << "ferrolume ";
    }

    void help_and_version_print_and_end_without_a_display() {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QVERIFY2(QFileInfo::exists(program()), "the ferrolume program is not built");
        QTemporaryDir home;
        QProcess process;
        prepare(process, home.path());
        // A platform that needs a display, and none to be had: starting the
        // toolkit would fail here.
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        QStringList arguments;
        if (QString::fromLatin1(QTest::currentDataTag()).contains(QStringLiteral("after")))
            arguments << QStringLiteral("--style=fusion");
        arguments << argument;
        process.setArguments(arguments);
        process.start();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(output.startsWith(expected), qPrintable(output));
        QVERIFY(output.endsWith(u'\n'));
        QVERIFY2(process.readAllStandardError().isEmpty(), "nothing is reported");
        // No window was built: not even the configuration folder exists.
        QVERIFY(!QDir(home.path() + QStringLiteral("/.ferrolume")).exists());
    }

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
