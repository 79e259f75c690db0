#pragma once
// A field that opens ready for typing.

#include <wx/textctrl.h>

// The field takes the focus with its whole text selected, so what the user types
// replaces it. Called after its text is set: setting the text drops a selection
// the field took had it got the focus first.
inline void SelectForTyping(wxTextCtrl* field) {
    field->SetFocus();
    field->SelectAll();
}
