# frozen_string_literal: true

# End to end: the main window's dialogs and jobs under the keyboard, as a user
# meets them with the real viewer on the sample cottage under a window manager.
# Escape, pressed where the keyboard is with no click first, ends every dialog as
# its Cancel does; a job's progress window takes the keyboard as it shows, so that
# Escape cancels it; while a job runs, every tool and menu is drawn disabled.

require_relative "viewer_user"
require "minitest/autorun"

class DialogsEndToEndTest < Minitest::Test
  include CottageSession

  MAIN = "Vellicor"
  LIGHT_MAP_DIALOG = "Create Lightmap"

  def setup
    # A BMP of 2560 x 1920 at 16 samples a pixel: a capture that takes a while.
    enter_home("vellicor-dialogs", "[CaptureImageDialog]\nFormat=2\nSize=1\nWidth=2560\nHeight=1920\n" \
                                   "[Defaults/Rendering]\nAntialias=16x\n")
    @model = VellicorHost::Samples::Cottage.build
  end

  def open_cottage
    start_session
    refute_nil settled_picture(40), "the cottage is shown"
  end

  # Each dialog of the main window as the user opens it (with its tool, its menu,
  # or the answers of the dialog before it).
  DIALOGS = {
    "Image Settings" => ->(t) { t.click_tool("Capture.png") },
    "Save an image file" => lambda do |t|
      t.click_tool("Capture.png") && t.driver("key", t.viewer_pid, "Return", 80, "Image Settings")
    end,
    LIGHT_MAP_DIALOG => ->(t) { t.click_tool("CreateLightMap.png") },
    "Background Settings" => ->(t) { t.click_tool("Background.png") },
    # The menu bar from the keyboard: F10 opens View, Right goes on to Tools, Down
    # to its first item, Return chooses it.
    "Preferences" => lambda do |t|
      t.driver("key", t.viewer_pid, "F10", 40, MAIN) && t.wait_for(5) { t.popups.include?("popup_menu") } &&
        %w[Right Down Return].all? { |key| t.driver("press", key, 40) && t.wait_for(0.3) { false } || true }
    end
  }.freeze

  def test_escape_ends_every_dialog_as_cancel_does
    open_cottage
    DIALOGS.each do |title, open|
      assert open.call(self), "#{title}: opened"
      assert shown?(title, 10), "#{title} shows"
      assert wait_for(5) { focused == title }, "#{title} has the keyboard: #{focused}"
      # The user reads the question first.
      wait_for(1) { false }
      assert driver("press", "Escape", 40)
      assert wait_for(5) { !shown?(title) }, "Escape ends #{title}"
      refute shown?(PROGRESS, 1), "after #{title}, no job runs"
      assert_empty Dir.children(@home).grep(/\.bmp\z/), "after #{title}, nothing is written"
    end
    assert @session.interface.is_alive
  end

  # While a capture runs, every tool and the menus are drawn disabled; its progress
  # window has the keyboard, and Escape there cancels the capture, which writes
  # nothing; then the windows are back as they were. (The cottage bakes in a moment:
  # the bake's windows are checked by the frame's own tests.)
  def test_a_capture_takes_the_keyboard_for_its_progress_window_and_disables_every_control
    open_cottage
    tools = tools_shown(MAIN_TOOLS)
    refute_empty tools
    enabled_menus = darkest(capture, 0, 0, 0.3, 0.04)
    assert click_tool("Capture.png"), "the capture tool"
    assert driver("key", viewer_pid, "Return", 80, "Image Settings")
    assert driver("type", viewer_pid, File.join(@home, "cancelled"), "Save an image file")
    assert driver("key", viewer_pid, "Return", 80, "Save an image file")
    assert shown?(PROGRESS, 10), "its progress window shows"
    assert wait_for(5) { focused == PROGRESS }, "the progress window has the keyboard: #{focused}"
    assert_operator darkest(capture, 0, 0, 0.3, 0.04), :>, enabled_menus + 60, "the menus are drawn disabled"
    assert_empty tools_shown(tools), "every tool is drawn disabled"
    assert shown?(PROGRESS), "the capture ran on meanwhile"
    assert driver("press", "Escape", 40)
    assert wait_for(20) { !shown?(PROGRESS) }, "Escape cancels it"
    assert wait_for(5) { tools_shown(tools) == tools }, "the tools are back"
    assert_empty Dir.children(@home).grep(/\.bmp\z/), "nothing is written"
    assert @session.interface.is_alive
  end

  # Keys meant for something else, pressed where the keyboard is while a capture
  # runs (F10 for a menu bar, the arrows, Tab, Space, Return), leave it running;
  # only Escape ends it, and nothing is written.
  def test_keys_other_than_escape_leave_a_job_running
    open_cottage
    start_capture(File.join(@home, "kept.bmp"))
    assert shown?(PROGRESS, 10), "its progress window shows"
    assert wait_for(5) { focused == PROGRESS }, "the progress window has the keyboard: #{focused}"
    %w[F10 Right Down Left Up Tab space Return KP_Enter].each do |key|
      assert driver("press", key, 40), key
      # Long enough for a press to reach the capture and end it.
      wait_for(0.3) { false }
      assert shown?(PROGRESS), "after #{key} the capture runs on"
    end
    assert_empty Dir.children(@home).grep(/\.bmp\z/), "the capture has not ended by itself meanwhile"
    assert driver("press", "Escape", 40)
    assert wait_for(20) { !shown?(PROGRESS) }, "Escape ends it"
    assert_empty Dir.children(@home).grep(/\.bmp\z/), "nothing is written"
    assert @session.interface.is_alive
  end
end
