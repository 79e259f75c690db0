#pragma once
// Single-line fields as wide as the widest text they are to show whole, in the
// toolkit's own font and frame: a fixed pixel width made for another toolkit clips
// the text under GTK ("1.0" read "1.C").

#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

// What a field adds to the width of its text: padding and border. (Asked for a text
// narrower than the field already is, the toolkit answers with the field's own
// width; and it measures a right-aligned field from where its text starts, so the
// alignment is left aside while it is asked.)
inline int FieldTextMargins(wxTextCtrl* field) {
    constexpr int kWiderThanAnyField = 10000;
    const long style = field->GetWindowStyleFlag();
    const long aligned = style & (wxTE_RIGHT | wxTE_CENTRE);
    if (aligned) field->SetWindowStyleFlag(style & ~aligned);
    const int margins = field->GetSizeFromTextSize(kWiderThanAnyField).x - kWiderThanAnyField;
    if (aligned) field->SetWindowStyleFlag(style);
    return margins;
}

inline void WidenFieldFor(wxTextCtrl* field, std::initializer_list<const char*> widestTexts) {
    const std::vector<wxString> texts(widestTexts.begin(), widestTexts.end());
    // The field keeps the height it was made with.
    const int height = field->GetMinSize().y > 0 ? field->GetMinSize().y : field->GetBestSize().y;
    const auto widen = [field, texts, height] {
        int text = 0;
        for (const wxString& widest : texts) text = std::max(text, field->GetTextExtent(widest).x);
        const int width = text + FieldTextMargins(field);
        if (width <= field->GetMinSize().x) return false;
        field->SetMinSize(wxSize(width, height));
        return true;
    };
    widen();
    // GTK tells a field's padding only once the field is realized: measured again
    // then, the window lays itself out anew (and grows, where it keeps its content whole).
    field->Bind(wxEVT_CREATE, [field, widen](wxWindowCreateEvent& event) {
        event.Skip();
        if (event.GetWindow() != field || !widen()) return;
        if (wxWindow* top = wxGetTopLevelParent(field)) top->SendSizeEvent(wxSEND_EVENT_POST);
    });
}
