#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace ferrolume {

// The row above an unlocked vault's list: the search entry, "Añadir
// Archivo(s)", "Extraer todo" and the refresh button. It only reports.
class VaultToolbar : public QWidget {
    Q_OBJECT
  public:
    explicit VaultToolbar(QWidget* parent);

    QString search_text() const;
    // Ctrl+F: the search gets the focus with its text selected, to be typed over.
    void focus_search_for_typing();
    void focus_search();

  signals:
    void searchChanged();
    void addRequested();
    void extractAllRequested();
    void refreshRequested();
    // Down in the search: the focus goes on to the results.
    void resultsRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPushButton* button(const QString& text, const QString& object_name, const QString& tip,
                        const QString& accessible_name);

    QLineEdit* search_entry_ = nullptr;
};

}  // namespace ferrolume
