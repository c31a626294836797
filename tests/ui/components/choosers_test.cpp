// The chooser seam: a scripted fake replaces the native choosers and null
// brings the native ones back.
#include "ui/components/choosers.h"

#include <QTest>

#include "ui/support/fake_choosers.h"

using namespace ferrolume;

class ChoosersTest : public QObject {
    Q_OBJECT

  private slots:
    void fake_answers_in_order_then_cancels() {
        testing::ScopedFakeChoosers scoped;
        scoped->folder_answers = {QStringLiteral("/tmp/destino"), std::nullopt};
        scoped->file_answers = {{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")}};

        QCOMPARE(&choosers(), static_cast<Choosers*>(&scoped.fake()));
        QCOMPARE(choosers().choose_folder(nullptr, "Carpeta"),
                 std::optional<QString>("/tmp/destino"));
        QCOMPARE(choosers().choose_folder(nullptr, "Otra"), std::optional<QString>());
        QCOMPARE(choosers().choose_folder(nullptr, "Sin guion"), std::optional<QString>());
        QCOMPARE(choosers().choose_files(nullptr, "Archivos"),
                 (QStringList{"/tmp/a.txt", "/tmp/b.txt"}));
        QCOMPARE(choosers().choose_files(nullptr, "Más"), QStringList());
        QCOMPARE(scoped->folder_titles, (QStringList{"Carpeta", "Otra", "Sin guion"}));
        QCOMPARE(scoped->file_titles, (QStringList{"Archivos", "Más"}));
    }

    void null_restores_the_native_choosers() {
        Choosers* fake = nullptr;
        {
            testing::ScopedFakeChoosers scoped;
            fake = &scoped.fake();
            QCOMPARE(&choosers(), fake);
        }
        QVERIFY(dynamic_cast<testing::FakeChoosers*>(&choosers()) == nullptr);
    }
};

QTEST_MAIN(ChoosersTest)
#include "choosers_test.moc"
