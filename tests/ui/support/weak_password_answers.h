#pragma once

#include <QString>
#include <QTimer>

namespace ferrolume::testing {

// While it lives, answers every "La contraseña es débil" question as soon as
// it shows, by pressing `button` ("btn_confirm" is "Usar", "btn_cancel" is
// "Cambiar"), and counts the questions. Tests about something else than the
// meter use it so that a weak password of theirs goes on as before.
class WeakPasswordAnswers {
  public:
    explicit WeakPasswordAnswers(QString button = QStringLiteral("btn_confirm"));

    int asked() const { return asked_; }
    // From now on, answers with `button`, and counts from zero again.
    void answer_with(const QString& button) {
        button_ = button;
        asked_ = 0;
    }

  private:
    void answer_open_question();

    QString button_;
    int asked_ = 0;
    QTimer poll_;
};

}  // namespace ferrolume::testing
