# frozen_string_literal: true

# End to end: the viewer closed while a popup the user opened stands over it. A
# real Ruby runs the host's session on the sample cottage with the built
# Vellicor.so, which starts the real VLApp under the test display's window manager;
# the user opens a popup (a menu runs an event loop of its own inside the handler
# that opened it), then the window manager's close or the host's quit ends the
# viewer: it ends with status 0, nothing of it used after it was freed, and the host
# is told (on_renderer_quit after the window manager's close; the close's answer
# ends the host's quit).

require_relative "viewer_user"
require "minitest/autorun"

class PopupsEndToEndTest < Minitest::Test
  include CottageSession

  MAIN = "Vellicor"
  PANEL = "Presets"
  LIGHTING = "Lighting/Image settings"
  BACKGROUND = "Background Settings"

  def setup
    # A light and image preset the user kept: its list has something to show.
    enter_home("vellicor-popups", "[Presets/LightImageSettings/Dusk]\nSun=0.5\n")
    @model = VellicorHost::Samples::Cottage.build
  end

  def open_window(tool, title)
    return if shown?(title)

    # A viewer still starting (a sanitizer build's) may not have drawn its tools yet.
    assert wait_for(10) { click_tool(tool) }, "the toolbar's tool for #{title}"
    assert shown?(title, 10), "#{title} opens"
  end

  # A click at fractions of a window's client area.
  def click_at(title, fx, fy)
    _, _, width, height = geometry(title)
    driver("click", viewer_pid, (width * fx).to_i, (height * fy).to_i, title)
  end

  # Every popup a user can open, as the user opens it, and what shows then: the
  # kind of popup window, or the window of that title.
  POPUPS = {
    "the presets list's menu on a row" => [lambda do |t|
      t.open_window("View.png", PANEL)
      t.assert t.click_tool("ImportScenes.png", PANEL), "the panel's import tool"
      row = nil
      t.assert t.wait_for(10) { row = t.locate("ViewSmall.png", PANEL) }, "the list shows the host's views"
      t.driver("rclick", t.viewer_pid, *row, PANEL)
    end, "popup_menu"],
    # F10 opens the menu bar's first menu, as GTK has it.
    "a menu of the menu bar" => [->(t) { t.driver("key", t.viewer_pid, "F10", 40, MAIN) }, "popup_menu"],
    # A click on the status bar's eye-height field.
    "the eye-height pop-up" => [->(t) { t.click_at(MAIN, 0.7, 0.98) }, ""],
    # Shift+F10 in the pop-up's field, which has the keyboard: the field's own menu over the pop-up.
    "the eye-height field's menu" => [lambda do |t|
      t.click_at(MAIN, 0.7, 0.98)
      t.assert t.shown?("", 10), "the eye-height pop-up opens"
      t.driver("press", "Shift_L+F10", 40)
    end, "popup_menu"],
    # The arrow of the list of light and image presets, left of their save button.
    "the lighting panel's presets" => [lambda do |t|
      t.open_window("PointLight.png", LIGHTING)
      save = t.locate("SaveSmall.png", LIGHTING)
      t.refute_nil save, "the lighting panel shows its save button"
      t.driver("click", t.viewer_pid, save[0] - 37, save[1], LIGHTING)
    end, "combo"],
    "a choice in a dialog" => [lambda do |t|
      t.open_window("Background.png", BACKGROUND)
      t.click_at(BACKGROUND, 0.41, 0.47)
    end, "combo"]
  }.freeze

  # For each popup: the cottage opened, the popup opened, the viewer closed by the
  # block (given the viewer's process id); [popup, how the viewer ended] for each.
  def close_over_every_popup
    POPUPS.map do |name, (open, shows)|
      start_session
      assert shown?(MAIN, 30), "#{name}: the viewer's main window shows"
      pump(1)
      pid = viewer_pid
      open.call(self)
      assert wait_for(10) { popups.include?(shows) || (shows.empty? && shown?("")) }, "#{name} shows: #{popups}"
      yield pid
      # Read before the host's loop reaps the viewer.
      ended = ViewerProcess.ended(pid, bound(15))
      assert wait_for(10) { @session.closed? }, "#{name}: the host learns the viewer closed"
      @session.quit
      [name, ended]
    end
  end

  def test_the_window_managers_close_over_every_popup_ends_the_viewer
    ends = close_over_every_popup { |pid| assert driver("close", pid, MAIN), "the window manager's close" }
    assert_equal POPUPS.keys.map { |name| [name, 0] }, ends
  end

  # The host's quit returns with the viewer's answer, once its windows have closed.
  def test_the_hosts_quit_over_every_popup_ends_the_viewer
    ends = close_over_every_popup do
      started = now
      @session.quit
      assert_operator now - started, :<, bound(5), "the close's answer ends the host's quit (within 5 s)"
    end
    assert_equal POPUPS.keys.map { |name| [name, 0] }, ends
  end
end
