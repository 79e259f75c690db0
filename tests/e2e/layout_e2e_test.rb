# frozen_string_literal: true

# End to end: the viewer's windows come back where the user left them. A real Ruby
# runs the host's session on the sample cottage with the built Vellicor.so, which
# starts the real VLApp; the user opens both panels, moves them and the main
# window, closes the viewer and opens the model again. Once under the test
# display's window manager (openbox), which frames, places and moves windows
# itself, and once on a bare display of the test's own.

require_relative "viewer_user"
require "minitest/autorun"

class LayoutEndToEndTest < Minitest::Test
  include ViewerUser

  MAIN = "Vellicor"
  PANELS = { "Presets" => "View.png", "Lighting/Image settings" => "PointLight.png" }.freeze
  # Far enough that no window manager's own placement lands there by chance, and
  # keeping the panels (which float over the main window) clear of each other's title.
  MOVES = { MAIN => [37, 29], "Presets" => [-45, -61], "Lighting/Image settings" => [52, -33] }.freeze

  def setup
    @home, @saved_home = PrivateHome.enter("vellicor-layout")
    @model = VellicorHost::Samples::Cottage.build
  end

  def teardown
    @session&.quit
    PrivateHome.leave(@home, @saved_home)
  end

  # The host's loop runs while the test waits, once the model is open.
  def pump(seconds)
    @session ? @session.run(seconds) : sleep(seconds)
  end

  def open_cottage
    @session = VellicorHost::Session.new(@model, interface: Vellicor_SUInterface.new, pump: VLHost).start
    assert shown?(MAIN, 30), "the viewer's main window shows"
  end

  def close_viewer
    assert driver("close", viewer_pid)
    assert wait_for(15) { @session.closed? && viewer_pid.nil? }, "the viewer ends"
  end

  # Where each window's client area stands on the screen: [x, y, width, height].
  def places
    [MAIN, *PANELS.keys].to_h do |title|
      text = ChildProcess.output(UIDRIVER, "geometry", viewer_pid.to_s, title)
      [title, text.split.map(&:to_i)]
    end
  end

  # Where the windows stand once the viewer has settled them (a window manager
  # frames and places them in steps).
  def settled_places
    now = nil
    settled = wait_for(15) do
      before = now
      wait_for(0.3) { false }
      now = places
      now == before && now.values.all? { |place| place.size == 4 }
    end
    assert settled, "the windows settle: #{now}"
    now
  end

  # The user opens both panels, moves every window, closes the viewer and opens the
  # model again: the windows stand where they were left, at the sizes they had.
  def windows_come_back
    open_cottage
    PANELS.each do |title, tool|
      next if shown?(title)

      assert click_tool(tool), "the toolbar's tool for #{title}"
      assert shown?(title, 10), "#{title} opens"
    end
    opened = settled_places
    MOVES.each { |title, (dx, dy)| assert driver("move", viewer_pid, dx, dy, title), "#{title} moves" }
    left = settled_places
    MOVES.each do |title, (dx, dy)|
      assert_equal [opened[title][0] + dx, opened[title][1] + dy], left[title].first(2), "#{title} moved"
    end

    close_viewer
    open_cottage
    PANELS.each_key { |title| assert shown?(title, 10), "#{title} opens again with the viewer" }
    assert_equal left, settled_places, "every window stands where it was left, at its size"
  end

  def test_windows_come_back_where_they_were_left_on_a_bare_display
    on_bare_display do
      assert_nil window_manager, "no window manager on the test's own display"
      windows_come_back
      @session.quit
    end
  end

  def test_windows_come_back_where_they_were_left_under_a_window_manager
    refute_nil window_manager, "a window manager manages the test display"
    windows_come_back
  end
end
