// What the user is told after an import, extraction, deletion or health
// check, worked out from the job's outcome alone: no window is involved.
// Each table row is one way an operation can end.

#include "ui/jobs/operation_summaries.h"

#include <QTest>
#include <functional>
#include <stdexcept>
#include <vector>

#include "crypto/exceptions.h"

using namespace ferrolume;

namespace {

// Builds the error without throwing it, in the form the summary functions take as their last
// argument. Where a row passes `{}` there instead, the pointer is null and means that the job ran
// to its end.
std::exception_ptr cancelled() {
    return std::make_exception_ptr(OperationCancelledError("Operación cancelada por el usuario."));
}

// std::runtime_error keeps its own copy of the text, so `reason` need not outlive the call. The
// rows expect this text word for word in the summary.
std::exception_ptr failed(const char* reason) {
    return std::make_exception_ptr(std::runtime_error(reason));
}

// One expected summary, or none (empty title).
struct Expected {
    QString title;
    QString text;
    SummaryKind kind = SummaryKind::success;
};

// Compares in order, so a row that expects two summaries also fixes which comes first. The sizes
// go first because a failed QCOMPARE returns from this helper, which keeps the loop from indexing
// past the end of `expected`.
void compare(const std::vector<OperationSummary>& got, const std::vector<Expected>& expected) {
    QCOMPARE(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].title, expected[i].title);
        QCOMPARE(got[i].text, expected[i].text);
        // Compared through the names, so what is compared and shown on a mismatch is the kind's
        // name and not the enum value.
        QCOMPARE(summary_kind_name(got[i].kind), summary_kind_name(expected[i].kind));
    }
}

// Brings an optional summary into the list form that `compare` takes: no summary becomes an empty
// list, which matches a row whose `expected` is `{}`. The export and health check rows need it.
std::vector<OperationSummary> listed(const std::optional<OperationSummary>& summary) {
    return summary ? std::vector<OperationSummary>{*summary} : std::vector<OperationSummary>{};
}

// A row of a table: what the operation produced, and what must be said.
struct Case {
    const char* name;
    // A function and not a ready result, so the summary is worked out while its own row runs. Were
    // it computed while the table is built, a failure in one case would hit the whole table.
    std::function<std::vector<OperationSummary>()> summarise;
    // In the order the user would be told. Empty means that nothing may be said at all.
    std::vector<Expected> expected;
};

// Only the index goes into Qt's data table, since a Case is not a type it could hold without
// registration. The second case gets row 1, and `check_row` looks it up again, so both must be
// given the same table.
void add_rows(const std::vector<Case>& cases) {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << static_cast<int>(i);
}

// Built on the first call and kept until the program ends, so references into it stay valid. An
// outcome is written here as imported names, failures as name and reason, originals that could not
// be shredded, whether the save is unconfirmed, and names skipped as already stored. The arguments
// after it are whether shredding was asked for and the job's error.
const std::vector<Case>& import_cases() {
    static const std::vector<Case> cases = {
        {"two stored, originals kept",
         [] {
             return std::vector{import_summary({{"a.txt", "b.png"}, {}, {}, false, {}}, false, {})};
         },
         {{"Importación Exitosa",
           "Se han cifrado e importado correctamente 2 archivo(s) conservando los originales.",
           SummaryKind::success}}},
        {"one stored, original shredded",
         [] {
             return std::vector{import_summary({{"a.txt"}, {}, {}, false, {}}, true, {})};
         },
         {{"Importación Exitosa",
           "Se han cifrado e importado correctamente 1 archivo(s) y sus originales fueron "
           "triturados de forma segura.",
           SummaryKind::success}}},
        {"one stored, one already stored and skipped, shredding asked",
         [] {
             // The skipped file is not part of the count of 1 and its original stays, although
             // shredding was asked for: only a file that was imported may lose its original.
             return std::vector{import_summary({{"a.txt"}, {}, {}, false, {"b.txt"}}, true, {})};
         },
         {{"Importación Exitosa",
           "Se han cifrado e importado correctamente 1 archivo(s) y sus originales fueron "
           "triturados de forma segura.\n\nSe omitieron 1 archivo(s) que ya estaban guardados; "
           "sus originales se conservaron sin triturar:\n• b.txt",
           SummaryKind::success}}},
        {"every file already stored → nothing imported, said in words",
         [] {
             // With nothing imported and nothing failed, the skipped files alone decide the title,
             // and the kind drops to info instead of success.
             return std::vector{import_summary({{}, {}, {}, false, {"a.txt", "b.txt"}}, false, {})};
         },
         {{"Nada que Importar",
           "No se importó ningún archivo. Se omitieron 2 archivo(s) que ya estaban guardados:\n"
           "• a.txt\n• b.txt",
           SummaryKind::info}}},
        {"stopped after one → what was imported",
         [] {
             return std::vector{import_summary({{"a.txt"}, {}, {}, false, {}}, false, cancelled())};
         },
         {{"Importación Cancelada",
           "Se canceló la importación. 1 archivo(s) quedaron importados antes de cancelar:\n"
           "• a.txt",
           SummaryKind::warning}}},
        {"stopped before the first → said in words, no empty list",
         [] { return std::vector{import_summary({}, true, cancelled())}; },
         {{"Importación Cancelada", "Se canceló la importación. No se importó ningún archivo.",
           SummaryKind::warning}}},
        {"failed file whose name holds ': ', original left, unconfirmed save",
         [] {
             // Name and reason travel as separate fields, so the ": " inside the name never has to
             // be split. "a.txt" counts as imported even though its original could not be
             // shredded, so it stands in two lists at once. The unconfirmed save adds the closing
             // sentence.
             return std::vector{import_summary({{"a.txt"},
                                                {{"acta: 2024.txt", "permiso denegado."}},
                                                {{"a.txt", "no se pudo triturar."}},
                                                true,
                                                {}},
                                               true, {})};
         },
         {{"Aviso de Importación",
           "Se importaron 1 archivos, pero ocurrieron errores:\n"
           "acta: 2024.txt: permiso denegado.\n"
           "a.txt: no se pudo triturar.\n"
           "Los archivos se guardaron, pero no se pudo confirmar que el baúl esté en disco.",
           SummaryKind::warning}}},
        {"save failed → its reason, with no file's name",
         [] { return std::vector{import_summary({}, false, failed("disco lleno."))}; },
         {{"Aviso de Importación",
           "Se importaron 0 archivos, pero ocurrieron errores:\ndisco lleno.",
           SummaryKind::warning}}},
        {"six errors → only the first five listed",
         [] {
             // Six failures go in, f1 to f6, and the expected text ends at f5. The count in the
             // first sentence is of imported files, so it stays 0.
             ImportOutcome outcome;
             for (int i = 1; i <= 6; ++i)
                 outcome.failures.emplace_back("f" + std::to_string(i), "roto.");
             return std::vector{import_summary(outcome, false, {})};
         },
         {{"Aviso de Importación",
           "Se importaron 0 archivos, pero ocurrieron errores:\n"
           "f1: roto.\nf2: roto.\nf3: roto.\nf4: roto.\nf5: roto.",
           SummaryKind::warning}}},
    };
    return cases;
}

// An outcome here is the paths written, the failures, and whether a file was found altered. After
// it come how many files were asked for, a file name and the job's error. A count of 1 selects the
// wording about a single file; with 2 the same events are told as a batch.
const std::vector<Case>& export_cases() {
    static const std::vector<Case> cases = {
        {"one file written",
         [] {
             return listed(export_summary({{"/out/notas.txt"}, {}, false}, 1, "notas.txt", {}));
         },
         {{"Extracción Exitosa",
           "El archivo 'notas.txt' ha sido descifrado y guardado con éxito en:\n/out/notas.txt",
           SummaryKind::success}}},
        {"two files written",
         [] {
             return listed(
                 export_summary({{"/out/a.txt", "/out/b.txt"}, {}, false}, 2, "a.txt", {}));
         },
         {{"Extracción Exitosa", "Se descifraron y guardaron 2 archivo(s):\n/out/a.txt\n/out/b.txt",
           SummaryKind::success}}},
        {"one file whose name holds ': ' failed → the reason whole",
         [] {
             // For a single file the reason stands alone, without the name in front. The batch row
             // below puts "b: c.txt: " before its reason, since there the user must learn which
             // file failed.
             return listed(export_summary({{}, {{"acta: 2024.txt", "no queda espacio."}}, false}, 1,
                                          "acta: 2024.txt", {}));
         },
         {{"Error al Exportar", "No se pudo descifrar o exportar el archivo:\nno queda espacio.",
           SummaryKind::error}}},
        {"one file, the whole job failed",
         [] { return listed(export_summary({}, 1, "acta: 2024.txt", failed("sin permiso."))); },
         {{"Error al Exportar", "No se pudo descifrar o exportar el archivo:\nsin permiso.",
           SummaryKind::error}}},
        {"one file tampered with",
         [] {
             // The altered flag outranks the failure's own reason: "alterado." does not appear,
             // and the fixed alert takes its place.
             return listed(export_summary({{}, {{"a.txt", "alterado."}}, true}, 1, "a.txt", {}));
         },
         {{"Integridad Comprometida",
           "ALERTA: El archivo cifrado en disco ha sido alterado o está corrupto. La "
           "autenticación AEAD falló.",
           SummaryKind::error}}},
        {"batch, one failed",
         [] {
             return listed(
                 export_summary({{"/out/a.txt"}, {{"b: c.txt", "roto."}}, false}, 2, "a.txt", {}));
         },
         {{"Aviso de Exportación",
           "Se extrajeron 1 archivo(s), pero otros no se pudieron extraer:\nb: c.txt: roto.",
           SummaryKind::warning}}},
        {"batch, one tampered with",
         [] {
             // In a batch the flag changes only the title and the kind, from warning to error. The
             // text still lists what was written and what failed, as in the row above.
             return listed(
                 export_summary({{"/out/a.txt"}, {{"b.txt", "alterado."}}, true}, 2, "a.txt", {}));
         },
         {{"Integridad Comprometida",
           "Se extrajeron 1 archivo(s), pero otros no se pudieron extraer:\nb.txt: alterado.",
           SummaryKind::error}}},
        {"stopped before any file",
         [] { return listed(export_summary({}, 2, "a.txt", cancelled())); },
         {{"Extracción Cancelada", "Se canceló la extracción; no se guardó ningún archivo.",
           SummaryKind::warning}}},
        {"stopped after one file",
         [] {
             // The error is the cancellation, yet the outcome still holds the file finished before
             // it, and the summary has to name it because it stays on disk.
             return listed(export_summary({{"/out/a.txt"}, {}, false}, 2, "a.txt", cancelled()));
         },
         {{"Extracción Cancelada",
           "Se canceló la extracción. Se guardaron 1 archivo(s) completos antes de cancelar:\n"
           "/out/a.txt",
           SummaryKind::warning}}},
        {"nothing asked for was done → nothing said",
         [] { return listed(export_summary({}, 2, "a.txt", {})); },
         {}},
    };
    return cases;
}

// An outcome is the names deleted, the failures, the deleted files that left something behind, and
// whether the save is unconfirmed. Deleting is the one operation here that can give two summaries,
// and a clean run gives none.
const std::vector<Case>& delete_cases() {
    static const std::vector<Case> cases = {
        {"all deleted cleanly → nothing said",
         [] {
             return delete_summaries({{"a.txt", "b.txt"}, {}, {}, false}, 2, "a.txt", {});
         },
         {}},
        {"one file whose name holds ': ' already gone → the reason whole",
         [] {
             return delete_summaries(
                 {{}, {{"acta: 2024.txt", "El archivo ya no está en el baúl."}}, {}, false}, 1,
                 "acta: 2024.txt", {});
         },
         {{"Error al Eliminar",
           "No se pudo eliminar el archivo:\nEl archivo ya no está en el baúl.",
           SummaryKind::error}}},
        {"one file, the save failed → its reason",
         [] { return delete_summaries({}, 1, "a.txt", failed("disco lleno.")); },
         {{"Error al Eliminar", "No se pudo eliminar el archivo:\ndisco lleno.",
           SummaryKind::error}}},
        {"three files, the save failed → all three counted",
         [] { return delete_summaries({}, 3, "a.txt", failed("disco lleno.")); },
         {{"Error al Eliminar", "No se pudieron eliminar 3 archivo(s):\ndisco lleno.",
           SummaryKind::error}}},
        {"deleted, but a payload left and the save unconfirmed; another one gone",
         [] {
             // Two files were asked for: one went, with a leftover payload, and one was already
             // gone. The warning about the deleted file comes first, then the error with its own
             // count of 1. It keeps the batch wording because the request was for 2.
             return delete_summaries({{"a.txt"},
                                      {{"b: c.txt", "El archivo ya no está en el baúl."}},
                                      {{"a.txt", "quedó una copia cifrada."}},
                                      true},
                                     2, "a.txt", {});
         },
         {{"Aviso al Eliminar",
           "Se eliminaron 1 archivo(s) del baúl, pero:\na.txt: quedó una copia cifrada.\n"
           "Los archivos se eliminaron, pero no se pudo confirmar que el cambio esté en disco.",
           SummaryKind::warning},
          {"Error al Eliminar",
           "No se pudieron eliminar 1 archivo(s):\nb: c.txt: El archivo ya no está en el baúl.",
           SummaryKind::error}}},
        {"stopped before the batch",
         [] { return delete_summaries({}, 2, "a.txt", cancelled()); },
         {{"Eliminación Cancelada", "Se canceló la eliminación. No se eliminó ningún archivo.",
           SummaryKind::warning}}},
        {"stopped after one → how many were deleted",
         [] {
             // Only the number of deleted files is told, not their names, unlike a stopped import,
             // which lists what it stored.
             return delete_summaries({{"a.txt"}, {}, {}, false}, 2, "a.txt", cancelled());
         },
         {{"Eliminación Cancelada",
           "Se canceló la eliminación; 1 archivo(s) ya habían sido eliminados.",
           SummaryKind::warning}}},
    };
    return cases;
}

// A finished check speaks through its report, so only a failure needs words. A stop is silent
// here, while import, export and deletion announce theirs.
const std::vector<Case>& check_cases() {
    static const std::vector<Case> cases = {
        {"ran → the report says it all", [] { return listed(check_failure_summary({})); }, {}},
        {"stopped → nothing said", [] { return listed(check_failure_summary(cancelled())); }, {}},
        {"failed → its reason",
         [] { return listed(check_failure_summary(failed("carpeta ilegible."))); },
         {{"Error al Verificar", "No se pudo verificar el baúl:\ncarpeta ilegible.",
           SummaryKind::error}}},
    };
    return cases;
}

// QFETCH reads the "row" column of the test function now running, so this works only when called
// from a slot whose `_data` partner called `add_rows`. `at` throws if the index lies outside the
// table.
void check_row(const std::vector<Case>& cases) {
    QFETCH(int, row);
    const Case& chosen = cases.at(static_cast<std::size_t>(row));
    compare(chosen.summarise(), chosen.expected);
}

}  // namespace

// Qt Test pairs each slot with the one of the same name plus `_data`, calls that first and then
// runs the slot once per row. The slots share their names with the functions under test and hide
// them inside this class. The tables therefore have to stay outside it, where `import_summary`
// still means the real function.
class OperationSummariesTest : public QObject {
    Q_OBJECT

  private slots:
    void import_summary_data() { add_rows(import_cases()); }
    void import_summary() { check_row(import_cases()); }
    void export_summary_data() { add_rows(export_cases()); }
    void export_summary() { check_row(export_cases()); }
    void delete_summaries_data() { add_rows(delete_cases()); }
    void delete_summaries() { check_row(delete_cases()); }
    void check_failure_summary_data() { add_rows(check_cases()); }
    void check_failure_summary() { check_row(check_cases()); }
};

// Starts a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(OperationSummariesTest)
#include "operation_summaries_test.moc"
