#pragma once

class QWidget;

namespace ferrolume {

// The sidebar's vault cards are plain frames to the toolkit. Marked with
// these, a screen reader gets the list of vaults as a list, and each card as
// a selectable list item that is selected while its vault is the one shown
// (the card's "active" property).
void mark_as_vault_list(QWidget* list);
void mark_as_vault_card(QWidget* card);

}  // namespace ferrolume
