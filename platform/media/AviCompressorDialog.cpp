/*
 * Builds the modal AVI compression dialog as a two-column grid of labels and controls. It holds a
 * choice of the compressors from AviCompressors, check boxes that enable the key-frame and
 * data-rate spin fields, and a quality slider. The controls start from the initial choice, with
 * fixed defaults wherever it asks for the compressor's default. UpdateFields runs after
 * construction and after each compressor or check-box change, to disable what does not apply.
 * Choice reads the controls back into an AviCompressorChoice, and ChooseAviCompressor wraps the
 * whole exchange as an AviCompressorChooser.
 */
#include "platform/media/AviCompressorDialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace vl {

namespace {

// These values are shown when the initial choice leaves a setting at the compressor's default. Key
// frames and data rate reach the result only if the user ticks their box, while quality always
// does for a compressed choice.
constexpr int kDefaultKeyFrameEvery = 15;
constexpr int kDefaultDataRateKBytes = 300;
constexpr int kDefaultQuality = 75;

}  // namespace

AviCompressorDialog::AviCompressorDialog(wxWindow* parent, const AviCompressorChoice& initial)
    : wxDialog(parent, wxID_ANY, _("Video Compression"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);

    grid->Add(new wxStaticText(this, wxID_ANY, _("Compressor:")), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    compressorChoice = new wxChoice(this, wxID_ANY);
    // An initial fourcc missing from the list leaves index 0, the uncompressed entry, selected.
    int selected = 0;
    const auto& compressors = AviCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        compressorChoice->Append(wxString::FromUTF8(compressors[i].description));
        if (compressors[i].fourcc == initial.fourcc) selected = static_cast<int>(i);
    }
    compressorChoice->SetSelection(selected);
    grid->Add(compressorChoice, 1, wxEXPAND);

    keyFrameBox = new wxCheckBox(this, wxID_ANY, _("Key Frame Every"));
    grid->Add(keyFrameBox, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    auto* keyRow = new wxBoxSizer(wxHORIZONTAL);
    // The field range is 1 to 1000 frames; an initial 0 (compressor default) shows 15 with the box
    // unticked.
    keyFrameField = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                   1000, initial.keyFrameEvery > 0 ? initial.keyFrameEvery : kDefaultKeyFrameEvery);
    keyRow->Add(keyFrameField, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    keyRow->Add(new wxStaticText(this, wxID_ANY, _("frames")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(keyRow);
    // The box is ticked only when the initial choice carried its own interval; the data-rate box
    // below follows the same rule.
    keyFrameBox->SetValue(initial.keyFrameEvery > 0);

    dataRateBox = new wxCheckBox(this, wxID_ANY, _("Data Rate"));
    grid->Add(dataRateBox, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    auto* rateRow = new wxBoxSizer(wxHORIZONTAL);
    dataRateField = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                   100000, initial.dataRateKBytes > 0 ? initial.dataRateKBytes : kDefaultDataRateKBytes);
    rateRow->Add(dataRateField, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    rateRow->Add(new wxStaticText(this, wxID_ANY, _("KB/sec")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(rateRow);
    dataRateBox->SetValue(initial.dataRateKBytes > 0);

    grid->Add(new wxStaticText(this, wxID_ANY, _("Quality:")), 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    // An initial quality of -1 shows 75, so a compressed choice read back by Choice carries 75
    // rather than -1.
    qualitySlider = new wxSlider(this, wxID_ANY, initial.quality >= 0 ? initial.quality : kDefaultQuality, 0, 100,
                                 wxDefaultPosition, wxSize(200, -1), wxSL_HORIZONTAL | wxSL_LABELS);
    grid->Add(qualitySlider, 1, wxEXPAND);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER | wxALL, 7);
    SetSizerAndFit(top);
    Centre();

    // Any change of compressor or check box re-runs UpdateFields, so the enabled state always
    // follows the current controls.
    compressorChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateFields(); });
    keyFrameBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateFields(); });
    dataRateBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateFields(); });
    UpdateFields();
}

void AviCompressorDialog::UpdateFields() {
    const int index = compressorChoice->GetSelection();
    // Index 0 is "DIB " and a missing selection is -1, so both disable every setting.
    const bool compressed = index > 0;
    keyFrameBox->Enable(compressed);
    keyFrameField->Enable(compressed && keyFrameBox->GetValue());
    dataRateBox->Enable(compressed);
    dataRateField->Enable(compressed && dataRateBox->GetValue());
    // While a data rate is set the slider is disabled, because OpenAvi lets a data rate override
    // quality.
    qualitySlider->Enable(compressed && !dataRateBox->GetValue());
}

AviCompressorChoice AviCompressorDialog::Choice() const {
    AviCompressorChoice choice;
    const int index = compressorChoice->GetSelection();
    const auto& compressors = AviCompressors();
    // A selection outside the list gives the default choice, uncompressed "DIB ".
    if (index < 0 || index >= static_cast<int>(compressors.size())) return choice;
    choice.fourcc = compressors[index].fourcc;
    // Uncompressed frames return the defaults: no key-frame interval, no data rate, quality -1.
    if (index == 0) return choice;
    // An unticked box yields 0, which tells the encoder to use the compressor's default.
    choice.keyFrameEvery = keyFrameBox->GetValue() ? keyFrameField->GetValue() : 0;
    choice.dataRateKBytes = dataRateBox->GetValue() ? dataRateField->GetValue() : 0;
    choice.quality = qualitySlider->GetValue();
    return choice;
}

// choice is both the starting point and the result; on Cancel it is left unchanged and false is
// returned.
bool ChooseAviCompressor(void* ownerWindow, AviCompressorChoice& choice) {
    AviCompressorDialog dialog(static_cast<wxWindow*>(ownerWindow), choice);
    if (dialog.ShowModal() != wxID_OK) return false;
    choice = dialog.Choice();
    return true;
}

}  // namespace vl
