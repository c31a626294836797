// The question asked when the window closes during jobs: the first job named
// with its file and percentage as they stand, the others counted.

#include "ui/components/close_during_jobs.h"

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/jobs/job_control.h"

using namespace ferrolume;

namespace {

// A job's shared state as its worker leaves it after `done` of `total`
// bytes, in the file `name` (none when empty).
std::shared_ptr<JobControl> job_at(const std::string& name, std::uint64_t done,
                                   std::uint64_t total) {
    auto control = std::make_shared<JobControl>();
    if (total > 0)
        control->set_totals(2, total);
    if (!name.empty())
        control->begin_file(0, name);
    if (done > 0)
        control->finish_file(done);
    return control;
}

}  // namespace

class CloseDuringJobsTest : public QObject {
    Q_OBJECT

  private slots:
    void the_question_names_the_jobs_as_they_stand_data() {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("question");
        QTest::newRow("one job, a file at 40 percent")
            << 1
            << "Hay una operación en curso (Descifrando y extrayendo «informe.pdf», 40\u00A0%). "
               "¿Cancelarla y salir?";
        QTest::newRow("three jobs: the first named, the others counted")
            << 3
            << "Hay 3 operaciones en curso (Descifrando y extrayendo «informe.pdf», 40\u00A0%, y 2 "
               "más). ¿Cancelarlas y salir?";
    }
    void the_question_names_the_jobs_as_they_stand() {
        QFETCH(int, jobs);
        QFETCH(QString, question);
        std::vector<JobRunner::Shown> running{
            {QStringLiteral("Descifrando y extrayendo"), job_at("informe.pdf", 400, 1000)}};
        for (int i = 1; i < jobs; ++i)
            running.push_back({QStringLiteral("Verificando el baúl"), job_at("", 0, 0)});
        QCOMPARE(close_during_jobs_question(running), question);
    }

    // Before the worker has told anything: no file, nothing done.
    void a_job_that_has_not_started_reads_as_zero() {
        QCOMPARE(
            close_during_jobs_question({{QStringLiteral("Verificando el baúl"), job_at("", 0, 0)}}),
            QStringLiteral("Hay una operación en curso (Verificando el baúl, 0\u00A0%). "
                           "¿Cancelarla y salir?"));
        QVERIFY(close_during_jobs_question({}).isEmpty());
    }
};

QTEST_MAIN(CloseDuringJobsTest)
#include "close_during_jobs_test.moc"
