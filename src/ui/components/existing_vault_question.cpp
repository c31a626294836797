/*
 * Builds the warning shown when a new vault would land in a folder that already has one. The
 * folder is shortened first, then placed in the sentence, and the sentence goes into a
 * non-blocking message with one extra button.
 */
#include "ui/components/existing_vault_question.h"

#include <QPushButton>

#include "ui/components/dialogs.h"
#include "ui/path_text.h"

namespace ferrolume {

namespace {

// Longer paths are shortened; a line of about this many characters fits the
// message at the window's smallest size.
constexpr int MAX_FOLDER_CHARACTERS = 48;

}  // namespace

QString middle_elided_folder(const std::filesystem::path& folder) {
    QString text = to_path_text(folder.lexically_normal());
    // A trailing slash would make the last folder's name empty; the size check keeps the root "/"
    // itself.
    while (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    if (text.size() <= MAX_FOLDER_CHARACTERS)
        return text;
    const qsizetype last_separator = text.lastIndexOf(u'/');
    const QString tail = QStringLiteral("…/") + text.mid(last_separator + 1);
    // Whole leading folders, as many as fit before the tail.
    qsizetype keep = 0;
    // For "/home/ana/Documentos/Trabajo/Proyectos/Clientes/Baul" (52 characters) the tail "…/Baul"
    // takes 6, and `keep` ends at 39, giving "/home/ana/Documentos/Trabajo/Proyectos/…/Baul". A
    // last folder that is too long by itself is still kept whole.
    for (qsizetype next = text.indexOf(u'/', 1);
         next > 0 && next < last_separator && next + 1 + tail.size() <= MAX_FOLDER_CHARACTERS;
         next = text.indexOf(u'/', next + 1)) {
        keep = next + 1;
    }
    return text.left(keep) + tail;
}

QString existing_vault_text(const std::filesystem::path& folder,
                            const std::optional<std::string>& vault_name) {
    const QString where = middle_elided_folder(folder);
    if (vault_name && !vault_name->empty()) {
        // Both values go in with one arg() call, so a "%2" inside the folder's name is not
        // replaced.
        return QStringLiteral("La carpeta «%1» ya contiene el baúl «%2».")
            .arg(where, QString::fromStdString(*vault_name));
    }
    return QStringLiteral("La carpeta «%1» ya contiene un baúl.").arg(where);
}

void offer_existing_vault(QWidget* parent, const std::filesystem::path& folder,
                          const std::optional<std::string>& vault_name,
                          std::function<void()> open) {
    auto* message = new MessageDialog(
        parent, QStringLiteral("Baúl Existente"),
        existing_vault_text(folder, vault_name) +
            QStringLiteral("\nNo se creó nada. Puedes abrir ese baúl en lugar de crear uno nuevo."),
        QStringLiteral("warning"));
    QPushButton* button =
        message->add_action(QStringLiteral("📂 Abrir baúl"), QStringLiteral("btn_open_existing"));
    // `open` is moved into the lambda because the click comes after this function has returned.
    QObject::connect(button, &QPushButton::clicked, message, [message, open = std::move(open)] {
        message->close();
        open();
    });
}

}  // namespace ferrolume
