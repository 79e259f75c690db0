// The lighting/image panel over a recording host: events injected into its
// controls as the toolkit delivers them, and what reaches the renderer, the host
// model and the render requests.

#include "ModalAnswers.h"
#include "WxTestEnvironment.h"
#include "renderer/RaytraceImpl.h"
#include "viewer/LightPanel.h"
#include "viewer/forms/FieldWidth.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vl;

namespace {

// One call to the host's SaveParameter: the parameter's name and the bytes it was given.
struct SavedParameter {
    std::string name;
    ParameterBytes bytes;
};

// Stands in for the frame. It owns a real renderer that the panel reads and writes, and it records
// each request instead of rendering or storing. It always reports that no light maps are being
// baked.
class RecordingHost : public LightPanelHost {
public:
    RaytraceImpl renderer;
    std::vector<SavedParameter> saved;
    std::vector<LightImagePreset> presets;
    int fullRenders = 0;
    int draws = 0;
    int frameUpdates = 0;

    // Hands out the host's own renderer, so tests set values the panel reads and check what it
    // writes.
    RaytraceImpl* Renderer() override { return &renderer; }
    void SaveParameter(const char* name, const ParameterBytes& bytes) override { saved.push_back({name, bytes}); }
    void RenderFull() override { ++fullRenders; }
    void DrawImage() override { ++draws; }
    // Returns the vector by reference, so the panel's additions, overwrites and deletions land in
    // host.presets.
    std::vector<LightImagePreset>& Presets() override { return presets; }
    void UpdateFrameUI() override { ++frameUpdates; }
    bool BakingLightMaps() const override { return false; }

    // Clears the records and counters between steps; the renderer's values and the presets stay as
    // they are.
    void Forget() {
        saved.clear();
        fullRenders = draws = frameUpdates = 0;
    }
    std::vector<std::string> SavedNames() const {
        std::vector<std::string> names;
        for (const SavedParameter& s : saved) names.push_back(s.name);
        return names;
    }
};

// Copies the first count floats out of the saved bytes in the machine's byte order. For count 2 it
// needs 8 bytes; shorter bytes leave all zeros, so a comparison fails instead of reading past the
// end.
std::vector<float> Floats(const ParameterBytes& bytes, size_t count) {
    std::vector<float> values(count);
    if (bytes.size() >= count * 4) std::memcpy(values.data(), bytes.data(), count * 4);
    return values;
}

class LightPanelTest : public ::testing::Test {
protected:
    // The panel has no parent and works on the host. UpdateFromRenderer fills its controls from
    // the renderer's current values, the state every test starts from.
    void SetUp() override {
        panel_ = new LightPanel(nullptr, host_);
        panel_->Show();
        panel_->UpdateFromRenderer();
    }
    void TearDown() override {
        // Destroy on a top-level window only schedules deletion. ProcessIdle carries it out before
        // the host, which the panel refers to, is destroyed.
        panel_->Destroy();
        wxTheApp->ProcessIdle();
    }

    // Returns whether some handler processed the event without skipping it, which lets a test see
    // that an event went unhandled.
    static bool Deliver(wxWindow* target, wxEvent& event) {
        event.SetEventObject(target);
        event.SetId(target->GetId());
        return target->GetEventHandler()->ProcessEvent(event);
    }
    // The slider is positioned before sending, so the slider and the event agree. The type picks
    // the stage, such as THUMBTRACK for dragging or CHANGED for release.
    static void Scroll(const LightPanelRow& row, wxEventType type, int position) {
        row.slider->SetValue(position);
        wxScrollEvent event(type, row.slider->GetId(), position, wxHORIZONTAL);
        Deliver(row.slider, event);
    }
    // ChangeValue sets the text without sending a text event, like typing that has not yet been
    // confirmed.
    static void Type(const LightPanelRow& row, const char* text) { row.field->ChangeValue(text); }
    // Typing followed by Enter; the event also carries the text, as the toolkit's would.
    static void Enter(const LightPanelRow& row, const char* text) {
        Type(row, text);
        wxCommandEvent event(wxEVT_TEXT_ENTER);
        event.SetString(text);
        Deliver(row.field, event);
    }
    // Loss of focus alone, with no text change of its own.
    static void LeaveField(const LightPanelRow& row) {
        wxFocusEvent event(wxEVT_KILL_FOCUS);
        Deliver(row.field, event);
    }
    static void Click(wxWindow* button) {
        wxCommandEvent event(wxEVT_BUTTON);
        Deliver(button, event);
    }
    // Save reads the preset's name from the combo's edit text.
    void SavePresetAs(const char* name) {
        panel_->PresetCombo()->SetValue(name);
        Click(panel_->SaveButton());
    }
    // The combo's list entries in order, not its edit text.
    std::vector<wxString> ListedPresets() const {
        std::vector<wxString> names;
        for (unsigned i = 0; i < panel_->PresetCombo()->GetCount(); ++i) names.push_back(panel_->PresetCombo()->GetString(i));
        return names;
    }

    RecordingHost host_;
    LightPanel* panel_ = nullptr;
};

// Sun and Ambient are light rows 0 and 1. Rows 2 and 3 are Omni/Spot and LEM, and Brightness,
// Contrast and Gamma are image rows 0 to 2.
const LightPanelRow& Sun(LightPanel& p) { return p.LightRow(0); }
const LightPanelRow& Ambient(LightPanel& p) { return p.LightRow(1); }
const LightPanelRow& Brightness(LightPanel& p) { return p.ImageRow(0); }
const LightPanelRow& Contrast(LightPanel& p) { return p.ImageRow(1); }
const LightPanelRow& Gamma(LightPanel& p) { return p.ImageRow(2); }

}  // namespace

// ---------------------------------------------------------------- layout ----

TEST_F(LightPanelTest, LayoutRangesAndStyles) {
    EXPECT_EQ(panel_->GetTitle(), "Lighting/Image settings");
    EXPECT_EQ(panel_->GetWindowStyleFlag() & 0x2008184c, 0x2008184c);
    // A fresh base shows the designed positions, before any renderer values.
    auto* fresh = new LightPanel(nullptr, host_);
    // Each row gives the slider's start, minimum, maximum and the scale from factor to position.
    // For example, sun starts at 10/10 = 1.0 and ranges 0.1 to 5.0. Ambient with scale 20 ranges
    // 0.05 to 3.0, and brightness with scale 100 ranges -1.0 to 1.0.
    const struct {
        int initial, minimum, maximum, scale;
    } expected[] = {{10, 1, 50, 10}, {20, 1, 60, 20}, {10, 1, 50, 10}, {10, 1, 100, 10},
                    {0, -100, 100, 100}, {0, -100, 100, 100}, {10, 1, 30, 10}};
    for (int i = 0; i < 7; ++i) {
        // Entries 0 to 3 are light rows; entries 4 to 6 are image rows i - 4.
        const LightPanelRow& row = i < 4 ? fresh->LightRow(i) : fresh->ImageRow(i - 4);
        EXPECT_EQ(row.slider->GetValue(), expected[i].initial) << i;
        EXPECT_EQ(row.slider->GetMin(), expected[i].minimum) << i;
        EXPECT_EQ(row.slider->GetMax(), expected[i].maximum) << i;
        EXPECT_EQ(row.scale, expected[i].scale) << i;
        EXPECT_EQ(row.slider->GetWindowStyleFlag() & 0x404, 0x404) << i;
        EXPECT_TRUE(row.field->GetValue().empty()) << i;
        EXPECT_TRUE(row.field->HasFlag(wxTE_PROCESS_ENTER)) << i;
        // The layout's 35 pixels, or what GTK needs to show the widest value whole.
        const int widest = std::max(row.field->GetTextExtent("-100").x, row.field->GetTextExtent("10.0").x);
        // The field is at least 35 pixels, and at least wide enough for the wider of "-100" and
        // "10.0" plus the control's text margins.
        EXPECT_GE(row.field->GetSize().x, std::max(35, widest + FieldTextMargins(row.field))) << i;
    }
    EXPECT_TRUE(fresh->PresetCombo()->GetValue().empty());
    EXPECT_EQ(fresh->PresetCombo()->GetCount(), 0u);
    EXPECT_TRUE(fresh->SaveButton()->GetBitmapLabel().IsOk());
    EXPECT_TRUE(fresh->DeleteButton()->GetBitmapLabel().IsOk());
    EXPECT_EQ(fresh->SaveButton()->GetBitmapLabel().GetWidth(), 16);
    EXPECT_EQ(fresh->SkyColorCheck()->GetLabel(), "Use sky color for the ambient light");
    EXPECT_EQ(fresh->ResetButton()->GetLabel(), "Reset All");
    EXPECT_EQ(fresh->ResetButton()->GetSize().x, 100);
    fresh->Destroy();
}

// After widening the panel by 120 pixels, column 1, the slider, must gain at least 100 of them,
// while the other three columns keep their widths.
TEST_F(LightPanelTest, WideningTheFrameWidensOnlyTheSliderColumn) {
    panel_->Layout();
    const wxSize before = panel_->GetSize();
    wxSizer* grid = panel_->LightGrid();
    auto widths = [&] {
        std::vector<int> w;
        for (int column = 0; column < 4; ++column) w.push_back(grid->GetItem(static_cast<size_t>(column))->GetSize().x);
        return w;
    };
    const std::vector<int> narrow = widths();
    panel_->SetSize(before.x + 120, before.y);
    panel_->Layout();
    const std::vector<int> wide = widths();
    EXPECT_EQ(wide[0], narrow[0]);
    EXPECT_GE(wide[1], narrow[1] + 100) << "the slider takes the extra width";
    EXPECT_EQ(wide[2], narrow[2]);
    EXPECT_EQ(wide[3], narrow[3]);
    // Rows in order: Sun, Ambient, the sky-colour box, Omni/Spot, LEM.
    const char* labels[] = {"Sun:", "Ambient:", "", "Omni/Spot:", "LEM:"};
    for (size_t row = 0; row < 5; ++row) {
        // The grid has four columns filled row by row, so item row * 4 is each row's label. The
        // sky-colour row has an empty label, and its check box is item 9, column 1 of that row.
        auto* label = dynamic_cast<wxStaticText*>(grid->GetItem(row * 4)->GetWindow());
        ASSERT_NE(label, nullptr) << row;
        EXPECT_EQ(label->GetLabel(), labels[row]) << row;
    }
    EXPECT_EQ(grid->GetItem(static_cast<size_t>(9))->GetWindow(), panel_->SkyColorCheck());
}

// The base alone: which handler an event reaches, and the order of the two bound
// to a light slider's release.
class RecordingForm : public _LightPanel {
public:
    // releaseContinues chooses whether the applying handler calls Skip, letting the release go on
    // to the next handler bound to it.
    explicit RecordingForm(bool releaseContinues) : _LightPanel(nullptr), releaseContinues_(releaseContinues) {}
    std::vector<std::string> calls;
    const LightPanelRow& SunRow() const { return m_lightRows[0]; }
    wxButton* ResetButton() const { return m_resetButton; }

protected:
    // Both overrides only record which row they were called for; the base binds them to the
    // slider's events.
    void ShowFactorText(wxScrollEvent&, const LightPanelRow& row) override {
        calls.push_back("show " + std::to_string(row.index));
    }
    void ApplyFactorFromSlider(wxScrollEvent& event, const LightPanelRow& row) override {
        calls.push_back("apply " + std::to_string(row.index));
        if (releaseContinues_) event.Skip();
    }

private:
    bool releaseContinues_;
};

// A drag reaches only the showing handler, while a release reaches the applying handler first.
// Without Skip, processing stops there. With Skip, the showing handler runs after it, which adds
// the second "show 0".
TEST_F(LightPanelTest, ReleaseReachesTheApplyingHandlerFirstAndEndsThere) {
    for (const bool continues : {false, true}) {
        // A bare base with no host, made and destroyed in each round.
        auto* form = new RecordingForm(continues);
        Scroll(form->SunRow(), wxEVT_SCROLL_THUMBTRACK, 12);
        Scroll(form->SunRow(), wxEVT_SCROLL_CHANGED, 12);
        const std::vector<std::string> expected =
            continues ? std::vector<std::string>{"show 0", "apply 0", "show 0"}
                      : std::vector<std::string>{"show 0", "apply 0"};
        EXPECT_EQ(form->calls, expected) << continues;
        form->Destroy();
    }
    // The base's own handlers let the event continue: nothing handles it.
    auto* form = new RecordingForm(false);
    wxCommandEvent click(wxEVT_BUTTON);
    EXPECT_FALSE(Deliver(form->ResetButton(), click));
    wxFocusEvent left(wxEVT_KILL_FOCUS);
    EXPECT_FALSE(Deliver(form->SunRow().field, left));
    form->Destroy();
}

// ---------------------------------------------------------- light factors ----

TEST_F(LightPanelTest, DraggingALightSliderShowsTheValueAndRendersOnceAtRelease) {
    // While dragging from 11 to 25, the field shows position/10 with one decimal, such as 17 as
    // "1.7". The renderer, saves and renders stay untouched until release. Of the two release
    // events, together they give exactly one full render and one "light_factors" save. The saved
    // factors come with the sun first and the sky-colour flag last.
    host_.Forget();
    for (int position = 11; position <= 25; ++position) {
        Scroll(Sun(*panel_), wxEVT_SCROLL_THUMBTRACK, position);
        EXPECT_EQ(Sun(*panel_).field->GetValue(), wxString::Format("%d.%d", position / 10, position % 10));
    }
    EXPECT_EQ(host_.fullRenders, 0);
    EXPECT_TRUE(host_.saved.empty());
    EXPECT_EQ(host_.renderer.sunFactor, 1.0f) << "not before the release";

    Scroll(Sun(*panel_), wxEVT_SCROLL_THUMBRELEASE, 25);
    Scroll(Sun(*panel_), wxEVT_SCROLL_CHANGED, 25);
    EXPECT_EQ(host_.fullRenders, 1);
    ASSERT_EQ(host_.SavedNames(), std::vector<std::string>{"light_factors"});
    EXPECT_EQ(host_.renderer.sunFactor, 2.5f);
    EXPECT_EQ(host_.saved[0].bytes, EncodeLightFactors({2.5f, 1.0f, 1.0f, 1.0f, false}));
    EXPECT_EQ(Sun(*panel_).field->GetValue(), "2.5");

    // A release where the value already is: nothing.
    Scroll(Sun(*panel_), wxEVT_SCROLL_CHANGED, 25);
    host_.renderer.ambientFactor = 0.25f;
    Scroll(Ambient(*panel_), wxEVT_SCROLL_CHANGED, 5);
    EXPECT_EQ(host_.fullRenders, 1);
    EXPECT_EQ(host_.saved.size(), 1u);
}

TEST_F(LightPanelTest, LightFieldsApplyTypedValues) {
    host_.Forget();
    // "2.55" is stored as typed, while the slider shows 25 and the field is rewritten to the row's
    // one decimal.
    Enter(Sun(*panel_), "2.55");
    EXPECT_EQ(host_.renderer.sunFactor, 2.55f);
    EXPECT_EQ(Sun(*panel_).slider->GetValue(), 25);
    EXPECT_EQ(Sun(*panel_).field->GetValue(), "2.5");
    EXPECT_EQ(host_.fullRenders, 1);
    EXPECT_EQ(host_.saved.back().bytes, EncodeLightFactors({2.55f, 1.0f, 1.0f, 1.0f, false}));

    // Out of range: clamped. Not a number: the field shows the factor again.
    Enter(Ambient(*panel_), "9");
    EXPECT_EQ(host_.renderer.ambientFactor, 3.0f);
    EXPECT_EQ(Ambient(*panel_).slider->GetValue(), 60);
    Enter(Ambient(*panel_), "lots");
    EXPECT_EQ(Ambient(*panel_).field->GetValue(), "3.0");
    EXPECT_EQ(host_.fullRenders, 2);

    // The same value typed differently: nothing, and the text stays.
    Enter(Ambient(*panel_), "3.00");
    EXPECT_EQ(Ambient(*panel_).field->GetValue(), "3.00");
    EXPECT_EQ(host_.fullRenders, 2);
    EXPECT_EQ(host_.saved.size(), 2u);
}

TEST_F(LightPanelTest, LeavingAFieldWithoutTypingChangesNothing) {
    // Values the one-decimal fields round: leaving the field must not store the rounding.
    host_.renderer.ambientFactor = 0.25f;
    host_.renderer.sunFactor = 1.23f;
    host_.renderer.gamma = 2.25f;
    panel_->UpdateFromRenderer();
    host_.Forget();
    EXPECT_EQ(Ambient(*panel_).field->GetValue(), "0.2");
    for (const LightPanelRow* row : {&Sun(*panel_), &Ambient(*panel_), &Gamma(*panel_), &Brightness(*panel_)})
        LeaveField(*row);
    EXPECT_EQ(host_.renderer.ambientFactor, 0.25f);
    EXPECT_EQ(host_.renderer.sunFactor, 1.23f);
    EXPECT_EQ(host_.renderer.gamma, 2.25f);
    EXPECT_TRUE(host_.saved.empty());
    EXPECT_EQ(host_.fullRenders, 0);

    // Typed text is applied on leaving.
    Type(Ambient(*panel_), "0.5");
    LeaveField(Ambient(*panel_));
    EXPECT_EQ(host_.renderer.ambientFactor, 0.5f);
    EXPECT_EQ(host_.fullRenders, 1);
    LeaveField(Ambient(*panel_));
    EXPECT_EQ(host_.fullRenders, 1);
}

TEST_F(LightPanelTest, SkyColourBoxStoresTheFlagAndRenders) {
    host_.renderer.sunFactor = 1.5f;
    host_.Forget();
    panel_->SkyColorCheck()->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX);
    event.SetInt(1);
    Deliver(panel_->SkyColorCheck(), event);
    EXPECT_EQ(host_.renderer.useSkyColorForAmbient, 1);
    EXPECT_EQ(host_.fullRenders, 1);
    ASSERT_EQ(host_.saved.size(), 1u);
    EXPECT_EQ(host_.saved[0].bytes, EncodeLightFactors({1.5f, 1.0f, 1.0f, 1.0f, true}));
}

// The LEM row (light row 3) is disabled only when the renderer uses light maps and at least one
// light-map texture exists. The Omni/Spot slider and the gamma field stay enabled in all four
// cases. UpdateWindowUI runs the panel's update-UI handlers on demand.
TEST_F(LightPanelTest, LemControlsAreDisabledOnlyWithLightMapsThatExist) {
    const struct {
        int useLightMap;
        bool pages;
        bool enabled;
    } cases[] = {{0, false, true}, {0, true, true}, {1, false, true}, {1, true, false}};
    for (const auto& c : cases) {
        host_.renderer.useLightMap = static_cast<std::uint8_t>(c.useLightMap);
        host_.renderer.scene.lightMapTextures.resize(c.pages ? 1 : 0);
        panel_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_EQ(panel_->LightRow(3).slider->IsEnabled(), c.enabled) << c.useLightMap << c.pages;
        EXPECT_EQ(panel_->LightRow(3).field->IsEnabled(), c.enabled) << c.useLightMap << c.pages;
        EXPECT_TRUE(panel_->LightRow(2).slider->IsEnabled());
        EXPECT_TRUE(panel_->ImageRow(2).field->IsEnabled());
    }
    host_.renderer.scene.lightMapTextures.clear();
}

// --------------------------------------------------------- image controls ----

TEST_F(LightPanelTest, ImageSlidersRetoneAndStoreOnEveryEventWithoutRendering) {
    // Brightness positions advance through the draw counter: 28, 29, 30. Each drag step and the
    // release set brightness to position/100, show the position as a whole number, save
    // "brightness2" as brightness then contrast, and request one redraw. Contrast is saved as the
    // renderer holds it.
    host_.renderer.contrast = 0.257f;  // not on the slider's grid: must be stored as it is
    host_.Forget();
    for (const wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_CHANGED}) {
        const int position = 28 + host_.draws;
        Scroll(Brightness(*panel_), type, position);
        EXPECT_EQ(host_.renderer.brightness, position / 100.0f);
        EXPECT_EQ(Brightness(*panel_).field->GetValue(), std::to_string(position));
        ASSERT_EQ(host_.saved.back().name, "brightness2");
        EXPECT_EQ(Floats(host_.saved.back().bytes, 2), (std::vector<float>{position / 100.0f, 0.257f}));
    }
    EXPECT_EQ(host_.draws, 3);
    EXPECT_EQ(host_.saved.size(), 3u);
    // A line-up scroll applies too, so any scroll event on an image slider takes effect, not only
    // drag and release.
    Scroll(Gamma(*panel_), wxEVT_SCROLL_LINEUP, 22);
    EXPECT_EQ(host_.renderer.gamma, 2.2f);
    EXPECT_EQ(Gamma(*panel_).field->GetValue(), "2.2");
    EXPECT_EQ(host_.saved.back().name, "gamma");
    EXPECT_EQ(host_.fullRenders, 0) << "image controls never render";
}

// Each case gives the row, the input, whether Enter or focus loss ends it, the expected field and
// slider, and the name saved or none. Gamma 7 clamps to 3.0 and contrast 150 to 100. "abc"
// restores "-20", and "3.00" equals the current gamma. Gamma 0.01 clamps up to 0.1 at slider 1,
// and -35 gives -0.35.
TEST_F(LightPanelTest, ImageFieldsFollowTheTable) {
    host_.renderer.brightness = -0.2f;
    host_.renderer.contrast = 0.1f;
    panel_->UpdateFromRenderer();
    struct Case {
        const char* what;
        const LightPanelRow& row;
        const char* text;
        bool enter;
        const char* field;
        int slider;
        const char* stored;  // nullptr: nothing stored
    };
    const Case cases[] = {
        {"gamma 7", Gamma(*panel_), "7", true, "3.0", 30, "gamma"},
        {"contrast 150", Contrast(*panel_), "150", true, "100", 100, "brightness2"},
        {"brightness abc, focus lost", Brightness(*panel_), "abc", false, "-20", -20, nullptr},
        {"gamma 3.00 unchanged", Gamma(*panel_), "3.00", true, "3.00", 30, nullptr},
        {"gamma 0.01", Gamma(*panel_), "0.01", true, "0.1", 1, "gamma"},
        {"brightness -35, focus lost", Brightness(*panel_), "-35", false, "-35", -35, "brightness2"},
    };
    for (const Case& c : cases) {
        host_.Forget();
        if (c.enter) {
            Enter(c.row, c.text);
        } else {
            Type(c.row, c.text);
            LeaveField(c.row);
        }
        EXPECT_EQ(c.row.field->GetValue(), c.field) << c.what;
        EXPECT_EQ(c.row.slider->GetValue(), c.slider) << c.what;
        EXPECT_EQ(host_.fullRenders, 0) << c.what;
        // A stored change brings one redraw and no full render; a refused or unchanged input
        // brings neither.
        if (c.stored == nullptr) {
            EXPECT_TRUE(host_.saved.empty()) << c.what;
            EXPECT_EQ(host_.draws, 0) << c.what;
        } else {
            EXPECT_EQ(host_.SavedNames(), std::vector<std::string>{c.stored}) << c.what;
            EXPECT_EQ(host_.draws, 1) << c.what;
        }
    }
    // The cases run on the same panel, so the renderer ends with the last accepted value of each
    // setting.
    EXPECT_EQ(host_.renderer.gamma, 0.1f);
    EXPECT_EQ(host_.renderer.contrast, 1.0f);
    EXPECT_EQ(host_.renderer.brightness, -0.35f);
    EXPECT_EQ(Floats(host_.saved.back().bytes, 2), (std::vector<float>{-0.35f, 1.0f}));
}

// Slider position is value × scale: ambient 0.25×20 = 5, Omni/Spot 0.3×10 = 3, LEM 7.0×10 = 70.
// Light fields show one decimal, so ambient reads "0.2". Brightness and contrast show whole
// numbers, and gamma one decimal.
TEST_F(LightPanelTest, ModelValuesComeBackOnTheirSliderPositions) {
    host_.renderer.brightness = 0.29f;
    host_.renderer.contrast = 0.57f;
    host_.renderer.gamma = 2.2f;
    host_.renderer.sunFactor = 2.5f;
    host_.renderer.ambientFactor = 0.25f;
    host_.renderer.pointFactor = 0.3f;
    host_.renderer.lemFactor = 7.0f;
    host_.renderer.useSkyColorForAmbient = 1;
    host_.Forget();
    panel_->UpdateFromRenderer();
    const int sliders[] = {25, 5, 3, 70, 29, 57, 22};
    const char* fields[] = {"2.5", "0.2", "0.3", "7.0", "29", "57", "2.2"};
    for (int i = 0; i < 7; ++i) {
        const LightPanelRow& row = i < 4 ? panel_->LightRow(i) : panel_->ImageRow(i - 4);
        EXPECT_EQ(row.slider->GetValue(), sliders[i]) << i;
        EXPECT_EQ(row.field->GetValue(), fields[i]) << i;
    }
    EXPECT_TRUE(panel_->SkyColorCheck()->IsChecked());
    EXPECT_TRUE(host_.saved.empty()) << "showing the renderer's values stores nothing";
    EXPECT_EQ(host_.fullRenders + host_.draws, 0);
}

// ---------------------------------------------------------------- presets ----

TEST_F(LightPanelTest, ResetAllStoresAndRendersEvenWhenNothingChanged) {
    // Round 0 starts from changed values; round 1 starts with everything already at its default.
    // Reset clears the preset text and sets factors to 1.0, the flag off, brightness and contrast
    // to 0 and gamma to 1.0. In both rounds it saves all three parameters in this order and
    // renders once.
    for (int round = 0; round < 2; ++round) {
        host_.renderer.sunFactor = 3.0f;
        host_.renderer.useSkyColorForAmbient = static_cast<std::uint8_t>(round == 0);
        host_.renderer.gamma = round == 0 ? 2.0f : 1.0f;
        if (round == 1) {
            host_.renderer.sunFactor = 1.0f;  // everything at its default already
        }
        panel_->PresetCombo()->SetValue("Something");
        host_.Forget();
        Click(panel_->ResetButton());
        EXPECT_TRUE(panel_->PresetCombo()->GetValue().empty());
        EXPECT_EQ(host_.renderer.sunFactor, 1.0f);
        EXPECT_EQ(host_.renderer.ambientFactor, 1.0f);
        EXPECT_EQ(host_.renderer.pointFactor, 1.0f);
        EXPECT_EQ(host_.renderer.lemFactor, 1.0f);
        EXPECT_EQ(host_.renderer.useSkyColorForAmbient, 0);
        EXPECT_EQ(host_.renderer.brightness, 0.0f);
        EXPECT_EQ(host_.renderer.contrast, 0.0f);
        EXPECT_EQ(host_.renderer.gamma, 1.0f);
        EXPECT_FALSE(panel_->SkyColorCheck()->IsChecked());
        EXPECT_EQ(Gamma(*panel_).slider->GetValue(), 10);
        EXPECT_EQ(Gamma(*panel_).field->GetValue(), "1.0");
        EXPECT_EQ(Brightness(*panel_).field->GetValue(), "0");
        EXPECT_EQ(host_.SavedNames(), (std::vector<std::string>{"brightness2", "gamma", "light_factors"})) << round;
        EXPECT_EQ(host_.fullRenders, 1) << round;
    }
}

TEST_F(LightPanelTest, SavingPresetsAppendsOverwritesAfterOkAndKeepsExactValues) {
    // Presets capture the renderer's values, so 2.55 is kept even though the slider can only show
    // 2.5.
    host_.renderer.sunFactor = 2.55f;  // typed, between two slider positions
    host_.renderer.gamma = 1.8f;
    // Each new name is appended to the host's presets and the combo list, and it becomes the
    // combo's text.
    SavePresetAs("Day");
    host_.renderer.sunFactor = 0.5f;
    SavePresetAs("Night");
    ASSERT_EQ(host_.presets.size(), 2u);
    EXPECT_EQ(ListedPresets(), (std::vector<wxString>{"Day", "Night"}));
    EXPECT_EQ(panel_->PresetCombo()->GetValue(), "Night");
    EXPECT_EQ(host_.presets[0].sun, 2.55f) << "the renderer's value, not the slider's 2.5";
    EXPECT_EQ(host_.presets[0].gamma, 1.8f);

    host_.renderer.sunFactor = 4.0f;
    {
        // An existing name brings a question, and wxTEST_DIALOG answers it. Cancel leaves the old
        // preset; OK replaces it in its place, keeping the order.
        wxTEST_DIALOG(SavePresetAs("Day"), test::ExpectMessageBox(wxID_CANCEL));
    }
    EXPECT_EQ(host_.presets[0].sun, 2.55f) << "Cancel changes nothing";
    {
        wxTEST_DIALOG(SavePresetAs("Day"), test::ExpectMessageBox(wxID_OK));
    }
    ASSERT_EQ(host_.presets.size(), 2u);
    EXPECT_EQ(host_.presets[0].name, "Day") << "overwritten in its place";
    EXPECT_EQ(host_.presets[0].sun, 4.0f);
    EXPECT_EQ(ListedPresets(), (std::vector<wxString>{"Day", "Night"}));

    // Choosing one applies it.
    host_.Forget();
    // Choosing "Night" applies sun 0.5 (slider 5), saves all three parameters and renders once.
    wxCommandEvent chosen(wxEVT_COMBOBOX);
    chosen.SetString("Night");
    chosen.SetInt(1);
    Deliver(panel_->PresetCombo(), chosen);
    EXPECT_EQ(host_.renderer.sunFactor, 0.5f);
    EXPECT_EQ(Sun(*panel_).slider->GetValue(), 5);
    EXPECT_EQ(panel_->PresetCombo()->GetValue(), "Night");
    EXPECT_EQ(host_.fullRenders, 1);
    EXPECT_EQ(host_.SavedNames(), (std::vector<std::string>{"brightness2", "gamma", "light_factors"}));
}

TEST_F(LightPanelTest, NamesThatWouldNotComeBackAreRefused) {
    SavePresetAs("Day");
    // Names that match "Day" in another case, the empty name, or names containing a slash are
    // refused with an error box. Neither the presets nor the list change.
    for (const char* name : {"day", "DAY", "", "Day/Night", "/"}) {
        long icon = 0;
        // Notes the box's icon and answers OK; Describe labels the expectation with the name, so a
        // failure shows which name.
        wxTEST_DIALOG(SavePresetAs(name), test::ExpectDialog<MessageDialog>([&](MessageDialog& box) {
                                              icon = box.GetMessageDialogStyle() & wxICON_MASK;
                                              return wxID_OK;
                                          }).Describe(name));
        EXPECT_EQ(icon, wxICON_ERROR) << name;
    }
    ASSERT_EQ(host_.presets.size(), 1u);
    EXPECT_EQ(host_.presets[0].name, "Day");
    EXPECT_EQ(ListedPresets(), std::vector<wxString>{"Day"});
}

TEST_F(LightPanelTest, DeletingAsksAndRemovesOnlyAfterOk) {
    for (const char* name : {"A", "B", "C"}) SavePresetAs(name);
    panel_->PresetCombo()->SetValue("Unknown");
    // A name not in the list brings no question and removes nothing.
    Click(panel_->DeleteButton());  // not in the list: no question, nothing happens
    EXPECT_EQ(host_.presets.size(), 3u);

    panel_->PresetCombo()->SetValue("B");
    {
        // Cancel keeps all three. OK removes only B, and A and C keep their order in the host and
        // the combo.
        wxTEST_DIALOG(Click(panel_->DeleteButton()), test::ExpectMessageBox(wxID_CANCEL));
    }
    EXPECT_EQ(host_.presets.size(), 3u);
    {
        wxTEST_DIALOG(Click(panel_->DeleteButton()), test::ExpectMessageBox(wxID_OK));
    }
    ASSERT_EQ(host_.presets.size(), 2u);
    EXPECT_EQ(host_.presets[0].name, "A");
    EXPECT_EQ(host_.presets[1].name, "C");
    EXPECT_EQ(ListedPresets(), (std::vector<wxString>{"A", "C"}));
}

TEST_F(LightPanelTest, ClosingHidesThePanelAndUpdatesTheFrame) {
    host_.Forget();
    // A refusable close hides the panel instead of deleting it and asks the frame to update its UI
    // once.
    EXPECT_TRUE(panel_->Close());
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(panel_->IsShown());
    EXPECT_FALSE(panel_->IsBeingDeleted());
    EXPECT_EQ(host_.frameUpdates, 1);
    // Even a close that may not be refused leaves the frame's panel alive.
    panel_->Show();
    // A forced close also only hides it, so the frame's pointer to the panel stays valid.
    panel_->Close(true);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(panel_->IsShown());
    EXPECT_FALSE(panel_->IsBeingDeleted());
}
