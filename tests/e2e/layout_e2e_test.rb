# frozen_string_literal: true

# End to end: the viewer's windows come back where the user left them. A real Ruby
# runs the host's session on the sample cottage with the built Vellicor.so, which
# starts the real VLApp; the user opens both panels, moves them and the main
# window, closes the viewer and opens the model again. Once under the test
# display's window manager (openbox), which frames, places and moves windows
# itself, and once on a bare display of the test's own. And on a small screen
# (1024 x 768, with a window manager): every window opens inside it, title bar
# and all.

require_relative "viewer_user"
require "minitest/autorun"

class LayoutEndToEndTest < Minitest::Test
  include ViewerUser

  MAIN = "Vellicor"
  PANELS = { "Presets" => "View.png", "Lighting/Image settings" => "PointLight.png" }.freeze
  # Far enough that no window manager's own placement lands there by chance, and
  # keeping the panels (which float over the main window) clear of each other's title.
  MOVES = { MAIN => [37, 29], "Presets" => [-45, -61], "Lighting/Image settings" => [52, -33] }.freeze
  # The toolbar's dialogs, by their tools' pictures.
  DIALOGS = { "Background.png" => "Background Settings", "Capture.png" => "Image Settings",
              "CreateLightMap.png" => "Create Lightmap" }.freeze
  # Places kept from a larger screen: the main window larger than a 1024 x 768
  # screen allows at its place, the panels by its lower right corner.
  LARGER_SCREEN_PLACES = {
    "MainView" => [400, 300, 900, 700], "PresetsPanel" => [800, 600, 308, 289], "LightPanel" => [700, 500, 279, 345]
  }.freeze

  # Places kept from a second screen, right of this one, that is no longer there.
  GONE_SCREEN_PLACES = {
    "MainView" => [1500, 100, 783, 602], "PresetsPanel" => [1700, 120, 308, 289], "LightPanel" => [1700, 450, 279, 345]
  }.freeze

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

  def open_panels
    PANELS.each do |title, tool|
      next if shown?(title)

      assert click_tool(tool), "the toolbar's tool for #{title}"
      assert shown?(title, 10), "#{title} opens"
    end
  end

  def close_viewer
    assert driver("close", viewer_pid)
    assert wait_for(15) { @session.closed? && viewer_pid.nil? }, "the viewer ends"
  end

  # Where each window's client area stands on the screen: [x, y, width, height].
  def places(titles = [MAIN, *PANELS.keys])
    titles.to_h do |title|
      text = ChildProcess.output(UIDRIVER, "geometry", viewer_pid.to_s, title)
      [title, text.split.map(&:to_i)]
    end
  end

  # Where the windows stand once the viewer has settled them (a window manager
  # frames and places them in steps).
  def settled_places(titles = [MAIN, *PANELS.keys])
    now = nil
    settled = wait_for(15) do
      before = now
      wait_for(0.3) { false }
      now = places(titles)
      now == before && now.values.all? { |place| place.size == 4 }
    end
    assert settled, "the windows settle: #{now}"
    now
  end

  # The user opens both panels, moves every window, closes the viewer and opens the
  # model again: the windows stand where they were left, at the sizes they had.
  def windows_come_back
    open_cottage
    open_panels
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

  # Restart after restart the main window comes back where the user left it: after
  # a capture, whose end raises the window, and after a close during a bake.
  # (Before, it came back one title bar lower after each raise: the window
  # manager's notice of the restack set the toolkit's copy of the window's place to
  # that of the window inside the frame, and that copy was stored.)
  def test_the_main_window_keeps_its_place_over_restarts_under_a_window_manager
    refute_nil window_manager, "a window manager manages the test display"
    File.write(File.join(@home, ".VellicorApp"), "[CaptureImageDialog]\nFormat=2\n")
    open_cottage
    assert driver("move", viewer_pid, *MOVES[MAIN], MAIN), "the main window moves"
    left = settled_places([MAIN])
    start_capture(File.join(@home, "view.bmp"))
    assert capture_written?("view.bmp"), "the capture is written"
    assert wait_for(10) { !shown?(PROGRESS) && locate("Capture.png") }, "the windows come back"
    assert_equal left, settled_places([MAIN]), "the capture's end leaves the window where it is"
    close_viewer

    open_cottage
    assert_equal left, settled_places([MAIN]), "after the capture: where it was left"
    assert click_tool("CreateLightMap.png"), "the toolbar's light-map tool"
    assert driver("key", viewer_pid, "Return", 80, "Create Lightmap"), "the bake starts"
    assert wait_for(30) { (picture = progress_window) && gauge_fraction(picture).to_f.positive? }, "the bake runs"
    close_viewer

    open_cottage
    assert_equal left, settled_places([MAIN]), "after a close during the bake: where it was left"
  end

  # The screen's work area and a window's frame (title bar and borders
  # included), as the X server has them: [x, y, width, height].
  def work_area = ChildProcess.output(UIDRIVER, "workarea").split.map(&:to_i)

  def frame(title) = ChildProcess.output(UIDRIVER, "frame", viewer_pid.to_s, title).split.map(&:to_i)

  def inside?(rect, area)
    rect.size == 4 && rect[0] >= area[0] && rect[1] >= area[1] &&
      rect[0] + rect[2] <= area[0] + area[2] && rect[1] + rect[3] <= area[1] + area[3]
  end

  # Every window of the viewer stands inside the work area once it has settled.
  def assert_inside(titles, area)
    titles.each do |title|
      place = nil
      assert wait_for(10) { inside?(place = frame(title), area) }, "#{title} stands inside #{area}: #{place}"
    end
  end

  # The viewer's settings as a user's larger screen left them.
  def store_places(places)
    File.write(File.join(@home, ".VellicorApp"), places.map do |name, (x, y, width, height)|
      "[Layouts/#{name}]\nPosX=#{x}\nPosY=#{y}\nWidth=#{width}\nHeight=#{height}\nVisible=1\n"
    end.join)
  end

  def overlap?(a, b) = a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3]

  # On a 1024 x 768 screen with a window manager, with fresh settings and with
  # places kept from a larger screen, the user opens the panels and the toolbar's
  # dialogs: each stands inside the work area, title bar and borders included, and
  # with fresh settings the two panels stand side by side (before, the lighting
  # panel, taller than its place allows there, covered most of the presets list).
  def test_every_window_opens_inside_a_small_screen
    area = work_area
    skip "needs a 1024 x 768 screen of its own (tests/support/small-screen)" unless area[2, 2] == [1024, 768]

    open_cottage
    open_panels
    assert_inside([MAIN, *PANELS.keys], area)
    presets, lighting = nil
    apart = wait_for(10) do
      presets, lighting = PANELS.keys.map { |title| frame(title) }
      !overlap?(presets, lighting)
    end
    assert apart, "the panels stand side by side: #{presets}, #{lighting}"
    DIALOGS.each do |tool, title|
      # A panel may still be finding its place beside the other over the toolbar.
      assert wait_for(10) { click_tool(tool) }, "the toolbar's tool for #{title}"
      assert shown?(title, 10), "#{title} opens"
      assert_inside([title], area)
      assert driver("key", viewer_pid, "Escape", 80, title), "#{title} closes"
      assert wait_for(10) { !shown?(title) }, "#{title} is gone"
    end
    close_viewer

    store_places(LARGER_SCREEN_PLACES)
    open_cottage
    PANELS.each_key { |title| assert shown?(title, 10), "#{title} opens again with the viewer" }
    assert_inside([MAIN, *PANELS.keys], area)
  end

  # The panels the user left open on a screen that is gone open again with the
  # viewer, inside this screen.
  def test_panels_left_open_on_a_screen_now_gone_open_again
    store_places(GONE_SCREEN_PLACES)
    open_cottage
    PANELS.each_key { |title| assert shown?(title, 10), "#{title} opens again with the viewer" }
    assert_inside([MAIN, *PANELS.keys], work_area)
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
