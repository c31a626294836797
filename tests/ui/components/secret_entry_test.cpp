// Moving a typed secret out of an entry into wipeable memory.
#include "ui/components/secret_entry.h"

#include <QLineEdit>
#include <QTest>

using namespace ferrolume;

namespace {

QByteArray bytes_of(const SecretText& secret) {
    return QByteArray(secret.view().data(), qsizetype(secret.size()));
}

bool only_zeros(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isNull(); });
}

}  // namespace

class SecretEntryTest : public QObject {
    Q_OBJECT

  private slots:
    void encodes_as_the_interface_always_did_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("ASCII with blanks") << QStringLiteral("  clave con blancos ");
        QTest::newRow("two-byte letters") << QStringLiteral("ñandú-Ñ");
        QTest::newRow("three-byte signs") << QStringLiteral("€uro→");
        QTest::newRow("surrogate pair") << QStringLiteral("🔐 llave");
        QTest::newRow("lone high surrogate") << QString(QChar(0xd83d)) + QStringLiteral("x");
        QTest::newRow("lone low surrogate") << QStringLiteral("x") + QString(QChar(0xdd10));
        QTest::newRow("empty") << QString();
    }

    // Vaults made with a password typed in earlier versions (encoded by
    // QString::toUtf8) must still open: the bytes are the same.
    void encodes_as_the_interface_always_did() {
        QFETCH(QString, typed);
        QLineEdit entry;
        entry.setText(typed);
        QCOMPARE(bytes_of(secret_text_of(entry)), typed.toUtf8());
        QCOMPARE(entry.text(), typed);  // reading leaves the entry as it was
    }

    void taking_wipes_the_typed_text_where_it_lies() {
        QLineEdit entry;
        entry.setEchoMode(QLineEdit::Password);
        entry.show();
        QTest::keyClicks(&entry, QStringLiteral("tecleada-x"));
        QTest::keyClick(&entry, Qt::Key_Backspace);
        QTest::keyClicks(&entry, QStringLiteral("n"));
        // Shares the entry's storage, as every holder of the typed text does.
        const QString holder = entry.text();
        QCOMPARE(holder, QStringLiteral("tecleada-n"));

        const SecretText secret = take_secret_text(entry);

        QCOMPARE(bytes_of(secret), QByteArray("tecleada-n"));
        QCOMPARE(holder.size(), qsizetype(10));
        QVERIFY(only_zeros(holder));
        QCOMPARE(entry.text(), QString());
        // Undo would otherwise bring the text back.
        QVERIFY(!entry.isUndoAvailable());
        entry.undo();
        QCOMPARE(entry.text(), QString());
    }

    // Growing storage would leave each earlier block, holding the beginning
    // of the secret, freed and unwiped.
    void typing_into_a_prepared_entry_never_moves_its_text() {
        QLineEdit entry;
        entry.setEchoMode(QLineEdit::Password);
        prepare_secret_entry(entry);
        entry.show();
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(&entry, 'a');
            const QChar* storage = entry.text().constData();
            QTest::keyClicks(&entry, QString(120, QLatin1Char('b')));
            QCOMPARE(entry.text().size(), qsizetype(121));
            QCOMPARE(entry.text().constData(), storage);
            // Wiping leaves the entry prepared for the next secret.
            wipe_entry(entry);
            QCOMPARE(entry.text(), QString());
            QVERIFY(!entry.isUndoAvailable());
        }
    }

    void static_text_is_let_go_of_without_writing() {
        QLineEdit entry;
        entry.setText(QStringLiteral("literal"));
        QCOMPARE(bytes_of(take_secret_text(entry)), QByteArray("literal"));
        QCOMPARE(entry.text(), QString());
        QCOMPARE(QStringLiteral("literal"), QString::fromLatin1("literal"));
    }
};

QTEST_MAIN(SecretEntryTest)
#include "secret_entry_test.moc"
