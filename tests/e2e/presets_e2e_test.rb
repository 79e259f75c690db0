# frozen_string_literal: true

# End to end through the presets panel: a real Ruby runs the host's session on the
# sample cottage with the built Vellicor.so, which starts the real VLApp on the
# test display; the user works the panel through vl-uidriver. What the viewer kept
# in the host model and the movies it wrote are read back by e2e_read_back.

require_relative "viewer_user"
require_relative "job_stops"
require "minitest/autorun"

READ_BACK = ENV.fetch("VL_READ_BACK")

class PresetsEndToEndTest < Minitest::Test
  include ViewerUser
  include JobStops

  PANEL = "Presets"
  # One preset as e2e_read_back prints it.
  Stored = Struct.new(:type, :created_in_viewer, :keyframes, :last_time, :at, :name)
  VIEW = 0
  KEY_ANIMATION = 2

  def setup
    @home, @saved_home = PrivateHome.enter("vellicor-presets")
    @model = VellicorHost::Samples::Cottage.build
    @scenes = @model.scenes.map(&:name)
  end

  def teardown
    @session&.quit
    PrivateHome.leave(@home, @saved_home)
  end

  # The host's loop runs while the test waits.
  def pump(seconds)
    @session.run(seconds)
  end

  # The block, when given, stands in for the host's load_parameters("presets") with
  # what the model holds.
  def start_cottage(&presets_answer)
    @session = VellicorHost::Session.new(@model, interface: Vellicor_SUInterface.new, pump: VLHost)
    if presets_answer
      @session.callbacks.define_singleton_method(:load_parameters) do |name|
        name == "presets" ? presets_answer.call(super(name)) : super(name)
      end
    end
    @session.start
  end

  def open_cottage
    start_cottage
    refute_nil settled_picture(40) { |p| cottage_shown?(p) }, "the cottage is shown"
  end

  # The title of the viewer's message box once it shows (some window managers show
  # it without its title "Message"); nil when none shows within seconds.
  def message_box(seconds)
    title = nil
    wait_for(seconds) { title = ["Message", ""].find { |t| shown?(t) } }
    title
  end

  # The viewer's "Presets" tool opens the panel, unless it opened with the viewer.
  def open_panel
    return if shown?(PANEL)

    assert click_tool("View.png"), "the toolbar shows the presets tool"
    assert shown?(PANEL, 10), "the presets panel opens"
  end

  def stored_presets
    values = @model.attributes.fetch("presets")
    return nil unless values

    path = File.join(@home, "presets.bin")
    File.binwrite(path, VellicorHost::ParameterBlock.to_bytes(values))
    lines = ChildProcess.output(READ_BACK, "presets", path).lines
    assert_equal "complete\n", lines.last, "the stored list reads whole"
    lines[0...-1].map do |line|
      type, created, keyframes, time, x, y, z, name = line.chomp.split(" ", 8)
      Stored.new(type.to_i, created == "1", keyframes.to_i, time.to_f, [x, y, z].map(&:to_f), name)
    end
  end

  # The list the host keeps once it holds count presets.
  def stored_after_change(count)
    list = nil
    assert wait_for(10) { (list = stored_presets)&.size == count },
           "the host model holds #{count} presets: #{list&.map(&:name)}"
    list
  end

  def import_scenes
    assert click_tool("ImportScenes.png", PANEL), "the panel shows the import tool"
  end

  # Selects the rows first..last of the list with the pointer and the keyboard.
  def select_rows(first, last = first)
    pid = viewer_pid
    icon = locate("ViewSmall.png", PANEL)
    refute_nil icon, "the list shows a view"
    assert driver("click", pid, *icon, PANEL)
    first.times { assert driver("key", pid, "Down", 40, PANEL) }
    (last - first).times { assert driver("key", pid, "Shift_L+Down", 40, PANEL) }
  end

  # The cottage stands out from the sky around it.
  def cottage_shown?(picture) = !near?(picture.mean(0.4, 0.45, 0.6, 0.6), picture.mean(0.02, 0.2, 0.1, 0.3), 12)

  def near?(a, b, tolerance = 0.01) = a.zip(b).all? { |x, y| (x - y).abs <= tolerance }

  # Within this many levels (of 255) per channel on average: one camera, rendered
  # once by the view's transition and once by the passes after a step.
  SAME_VIEW = 4.0

  def same_view?(a, b) = a.mean_difference(b).all? { |d| d < SAME_VIEW }

  # As the movie run steps through the animation: one frame per step of animation
  # time while the step is before the last keyframe.
  def movie_frames(last_time, frame_rate, speed)
    step = 1.0 / frame_rate * speed
    frames = 0
    frames += 1 while frames * step < last_time
    frames
  end

  # The first two views of the list (Garden and Front door) made into a key
  # animation at a camera speed (inches a second) in the panel; the animation as stored.
  def make_key_animation(speed)
    select_rows(0, 1)
    assert click_tool("KeyFrameAnimation_KeyFrames.png", PANEL)
    assert driver("key", viewer_pid, "Tab", 40, "Create New Preset"), "the name dialog opens"
    assert driver("type", viewer_pid, speed.to_s, "Create New Preset")
    assert driver("key", viewer_pid, "Return", 80, "Create New Preset")
    stored_after_change(@scenes.size + 1).last
  end

  # The movie tool on the selected animation, the settings as stored, into that MP4 file.
  def start_movie(path)
    assert click_tool("Movie.png", PANEL), "the movie tool"
    assert driver("key", viewer_pid, "Return", 80, "Movie Settings"), "the movie settings open"
    # The dialog offers the model's name with the container's extension, the name
    # part selected: what is typed replaces that part.
    assert driver("type", viewer_pid, path.delete_suffix(".mp4"), "Generate a movie file"), "the file dialog opens"
    assert driver("key", viewer_pid, "Return", 80, "Generate a movie file")
  end

  # The movie's pictures, size, rate and steps between neighbouring pictures, once it decodes.
  def read_movie(path, seconds = 90)
    read = nil
    decoded = wait_for(seconds) do
      next false unless File.exist?(path)

      read = ChildProcess.output(READ_BACK, "movie", path, err: File::NULL)
      $?.success?
    end
    assert decoded, "the movie decodes: #{read}"
    pictures, width, height, rate, largest, median = read.split
    { pictures: pictures.to_i, size: [width.to_i, height.to_i], rate: rate.to_f, largest_step: largest.to_f,
      median_step: median.to_f }
  end

  def test_the_host_scenes_imported_in_the_panel_make_a_key_animation_that_plays_and_becomes_a_preview_movie
    # Last time the user made a small preview movie (iTunes, 320 x 240) at the animation's own speed.
    File.write(File.join(@home, ".VellicorApp"),
               "[Defaults]\nMovieCreation_PresetIndex=2\nMovieCreation_IsPreview=1\nMovieCreation_CameraSpeedFactor=1\n")
    open_cottage
    garden = settled_picture
    open_panel
    import_scenes
    imported = stored_after_change(@scenes.size)
    assert_equal @scenes, imported.map(&:name)
    assert imported.all? { |p| p.type == VIEW }
    assert near?(@model.scenes[2].camera.eye, imported[2].at), "the living room's eye"

    # Garden and Front door make the animation, at a brisk 200 inches a second.
    animation = make_key_animation(200)
    assert_equal [KEY_ANIMATION, "Path1"], [animation.type, animation.name]
    assert_operator animation.keyframes, :>=, 2
    assert near?(@model.scenes[1].camera.eye, animation.at), "it ends at the front door: #{animation.at}"
    distance = Math.sqrt(@model.scenes[0].camera.eye.zip(@model.scenes[1].camera.eye).sum { |a, b| (a - b)**2 })
    assert_operator animation.last_time, :>=, distance / 200, "no faster than the camera speed"

    # The new animation is selected; Enter plays it.
    assert driver("key", viewer_pid, "Return", 40, PANEL)
    seen = []
    wait_for(animation.last_time) do
      seen << capture
      false
    end
    played = settled_picture(30)
    refute_nil played
    refute same_view?(played, garden), "the camera left the garden"
    assert_operator seen.compact.uniq.size, :>=, 3, "the picture changed while it played"
    # It ends where the front door's own view looks from: the garden's view first, so
    # that the front door's is a move the picture shows, each waited for as it lands.
    5.times { assert driver("key", viewer_pid, "Up", 40, PANEL) }
    assert driver("key", viewer_pid, "Return", 40, PANEL)
    refute_nil settled_picture(30) { |p| !same_view?(p, played) }, "the garden's view"
    assert driver("key", viewer_pid, "Down", 40, PANEL)
    assert driver("key", viewer_pid, "Return", 40, PANEL)
    front_door = nil
    arrived = settled_picture(30) { |p| same_view?(front_door = p, played) }
    assert arrived, "the animation ends on the front door's view: #{front_door&.mean_difference(played)}"

    # Generate a movie of it: the settings dialog, then the file dialog.
    4.times { assert driver("key", viewer_pid, "Down", 40, PANEL) }
    movie = File.join(@home, "cottage-preview.mp4")
    start_movie(movie)
    read = read_movie(movie)
    assert_equal [320, 240], read[:size]
    assert_in_delta 30.0, read[:rate], 0.01
    assert_equal movie_frames(animation.last_time, 30.0, 1.0), read[:pictures],
                 "one picture per frame of #{animation.last_time} s at 30 frames a second"
  end

  # Where the status bar shows the sun's time, between the message and the eye
  # height (the window at its first size).
  def sun_time_field(picture) = picture.crop(0.38, 0.955, 0.52, 0.995)

  def brightness(picture) = picture.mean(0.0, 0.15, 1.0, 0.9).sum

  # With the camera already standing at "Evening sun" (the host's camera, at the
  # model's 17:00), applying that view sets its 20:30 sun: the picture turns to dusk
  # and the status bar shows its time (before, both stayed at 17:00 until the next
  # move, and a capture made next came out at dusk unexpectedly).
  def test_a_view_applied_where_the_camera_stands_shows_its_sun
    evening = @scenes.index("Evening sun")
    @model.camera = @model.scenes[evening].camera
    open_cottage
    open_panel
    import_scenes
    stored_after_change(@scenes.size)
    afternoon = settled_picture(30)
    refute_nil afternoon
    select_rows(evening)
    assert driver("key", viewer_pid, "Return", 40, PANEL), "the view is applied"
    dusk = settled_picture(30) { |p| brightness(p) < 0.8 * brightness(afternoon) }
    refute_nil dusk, "the picture turns to dusk: #{brightness(afternoon)} before, #{brightness(capture)} now"
    refute_equal sun_time_field(afternoon), sun_time_field(dusk), "the status bar's time changes with it"

    # The time shown is the view's: as after its transition from elsewhere.
    select_rows(0)
    assert driver("key", viewer_pid, "Return", 40, PANEL), "the garden's view is applied"
    refute_nil settled_picture(30) { |p| !same_view?(p, dusk) }, "the camera goes to the garden"
    select_rows(evening)
    assert driver("key", viewer_pid, "Return", 40, PANEL), "the evening's view is applied again"
    again = settled_picture(30) { |p| same_view?(p, dusk) }
    refute_nil again, "the camera comes back to the evening's view"
    assert_equal sun_time_field(dusk), sun_time_field(again), "the status bar shows the view's time"
  end

  # Stored movie settings: full-quality frames of 320 x 240 at the animation's own
  # speed, a run that takes a while.
  FULL_QUALITY_MOVIES = "[Defaults]\nMovieCreation_PresetIndex=2\nMovieCreation_IsPreview=0\n" \
                        "MovieCreation_CameraSpeedFactor=1\nMovieCreation_Antialias=0\n"

  # Garden and Front door imported and made into a key animation at that speed.
  def cottage_with_an_animation(speed)
    open_cottage
    open_panel
    import_scenes
    stored_after_change(@scenes.size)
    make_key_animation(speed)
  end

  # The host exports the model again while a movie is made: the movie's progress
  # window stands over the viewer and follows the run, the view keeps its last
  # picture, the windows stay disabled, every frame keeps to the path (none is the
  # host's new view) and the file plays; the host's view follows the run.
  def test_a_movie_made_while_the_host_exports_again_keeps_to_its_path
    File.write(File.join(@home, ".VellicorApp"), FULL_QUALITY_MOVIES)
    animation = cottage_with_an_animation(200)
    before = settled_picture(30)
    refute_nil before
    capture_tool = locate("Capture.png")
    refute_nil capture_tool, "the toolbar shows the capture tool"
    movie = File.join(@home, "during.mp4")
    start_movie(movie)
    view_during = nil
    progress_place = nil
    readings, = gauge_readings_around(120) do
      progress_place = geometry(PROGRESS)
      view_during = capture
      assert export_again(@session.interface, @model, LAWN_CAMERA), "the host's commands are answered while the movie runs"
      # The tool's place, clicked: the frame the movie disabled stays so.
      driver("click", viewer_pid, *capture_tool)
      refute shown?("Image Settings", 1), "no capture starts while the movie runs"
    end
    puts "movie gauge: #{readings.map { |r| r.round(2) }}"
    assert rising?(readings), "the gauge follows the movie: #{readings}"
    main = geometry
    refute_nil progress_place
    [0, 1].each do |axis|
      assert_in_delta main[axis] + main[axis + 2] / 2, progress_place[axis] + progress_place[axis + 2] / 2, 40,
                      "the progress window stands in the middle of the viewer: #{progress_place} over #{main}"
    end
    assert_operator around_the_middle(view_during).mean_difference(around_the_middle(before)).sum, :<, 6,
                    "the view keeps its last picture while the movie runs"

    read = read_movie(movie)
    puts "movie: #{read}"
    assert_equal movie_frames(animation.last_time, 30.0, 1.0), read[:pictures], "every frame, and no more"
    assert_operator read[:largest_step], :<, [4 * read[:median_step], 10].max, "no picture off the path"
    refute_nil settled_picture(60) { |p| lawn_only?(p) }, "the host's view follows once the movie has ended"
    assert @session.interface.is_alive
  end

  # A close in the middle of a movie (the block closes, given the viewer's process):
  # the run ends after its frame, the file is finished so that it plays, and the
  # viewer closes.
  def close_in_the_middle_of_a_movie(name)
    File.write(File.join(@home, ".VellicorApp"), FULL_QUALITY_MOVIES)
    animation = cottage_with_an_animation(200)
    movie = File.join(@home, name)
    start_movie(movie)
    pid = viewer_pid
    gauge_readings_around(120) { yield pid }
    assert wait_for(30) { viewer_pid.nil? }, "the viewer closes"
    read = read_movie(movie, 10)
    assert_operator read[:pictures], :>, 0
    assert_operator read[:pictures], :<, movie_frames(animation.last_time, 30.0, 1.0), "the run ended early"
  end

  def test_the_host_quitting_in_the_middle_of_a_movie_leaves_a_movie_that_plays
    close_in_the_middle_of_a_movie("quit.mp4") { @session.quit }
  end

  # The user closes the viewer through the window manager (its title bar's close)
  # while the movie's progress window stands over it; the host is told.
  def test_closing_the_window_in_the_middle_of_a_movie_leaves_a_movie_that_plays
    close_in_the_middle_of_a_movie("closed.mp4") { |pid| assert driver("close", pid), "the window manager's close" }
    assert wait_for(10) { @session.closed? }, "the host learns the viewer closed"
  end

  def host_quits = @session.quit

  # Two movies a stop must not wait for: one whose every frame takes a while
  # (1280 x 720 at 64x antialiasing, full quality; a camera fast enough to leave
  # four frames), and a preview in HD (1920 x 1080 H.264, quick frames: its
  # encoder holds dozens of them in its look-ahead). The gauge counts the frames
  # begun: its last reading is the last frame's.
  SLOW_FRAME_MOVIES = "[Defaults]\nMovieCreation_PresetIndex=1\nMovieCreation_IsPreview=0\n" \
                      "MovieCreation_CameraSpeedFactor=30\nMovieCreation_Antialias=64x\n"
  HD_PREVIEW_MOVIES = "[Defaults]\nMovieCreation_PresetIndex=4\nMovieCreation_IsPreview=1\n" \
                      "MovieCreation_CameraSpeedFactor=1\n"
  SLOW_MOVIE_MOMENTS = JobStops.moments(inside: 0.5, last: 0.75)
  HD_PREVIEW_MOMENTS = JobStops.moments(inside: 0.5, last: 0.9)

  # A movie made after another was stopped goes into a file of its own: the file
  # dialog would ask before replacing the last one.
  def next_movie_file(name)
    @movies = (@movies || 0) + 1
    File.join(@home, "#{name}-#{@movies}.mp4")
  end

  # The movie of those settings cancelled at every moment, each way a user can: its
  # progress window goes within a second, the windows come back and the viewer goes on.
  def movie_cancelled_at_every_moment(settings, moments)
    File.write(File.join(@home, ".VellicorApp"), settings)
    cottage_with_an_animation(200)
    pid = viewer_pid
    start = ->(*) { start_movie(next_movie_file("cancelled")) }
    each_stop(moments, JobStops::CANCELS, close: false, start: start) do |row|
      # Whatever the viewer tells of the cut movie is taken note of.
      told = message_box(1)
      assert driver("key", pid, "Return", 40, told), row if told
      assert wait_for(5) { locate("Capture.png") }, "#{row}: the windows come back"
      assert_equal pid, viewer_pid, "#{row}: the viewer goes on"
      assert @session.interface.is_alive, row
    end
  end

  # The movie, the viewer closed at every moment by the window manager (its title
  # bar's close) and by the host: the viewer ends within 3 s and the host learns it.
  # Each viewer finds the animation in the model, as the first left it.
  def movie_closed_at_every_moment(settings, moments)
    File.write(File.join(@home, ".VellicorApp"), settings)
    cottage_with_an_animation(200)
    start = lambda do |*|
      @session.quit
      assert wait_for(10) { viewer_pid.nil? }, "the last viewer has ended"
      open_cottage
      open_panel
      select_rows(@scenes.size)
      start_movie(next_movie_file("closed"))
    end
    each_stop(moments, JobStops::CLOSES, close: true, start: start) do |row|
      assert wait_for(10) { @session.closed? }, "#{row}: the host learns the viewer closed"
    end
  end

  def test_a_slow_movie_cancelled_at_every_moment_gives_the_windows_back
    movie_cancelled_at_every_moment(SLOW_FRAME_MOVIES, SLOW_MOVIE_MOMENTS)
  end

  def test_a_slow_movie_closed_at_every_moment_ends_the_viewer
    movie_closed_at_every_moment(SLOW_FRAME_MOVIES, SLOW_MOVIE_MOMENTS)
  end

  def test_an_hd_preview_movie_cancelled_at_every_moment_gives_the_windows_back
    movie_cancelled_at_every_moment(HD_PREVIEW_MOVIES, HD_PREVIEW_MOMENTS)
  end

  def test_an_hd_preview_movie_closed_at_every_moment_ends_the_viewer
    movie_closed_at_every_moment(HD_PREVIEW_MOVIES, HD_PREVIEW_MOMENTS)
  end

  # Stored movie settings: quick frames of an uncompressed AVI at 640 x 480, at the
  # animation's own speed.
  AVI_PREVIEW_MOVIES = "[Defaults]\nMovieCreation_PresetIndex=3\nMovieCreation_IsPreview=1\n" \
                       "MovieCreation_CameraSpeedFactor=1\n"
  AVI_COMPRESSOR = "Video Compression"

  # The movie tool on the selected animation, the settings as stored, the file typed:
  # the viewer asks for the AVI compressor.
  def start_avi_movie(path)
    assert click_tool("Movie.png", PANEL), "the movie tool"
    assert driver("key", viewer_pid, "Return", 80, "Movie Settings"), "the movie settings open"
    assert driver("type", viewer_pid, path.delete_suffix(".avi"), "Generate a movie file"), "the file dialog opens"
    assert driver("key", viewer_pid, "Return", 80, "Generate a movie file")
    assert shown?(AVI_COMPRESSOR, 10), "the viewer asks for the compressor"
  end

  # The host sends its model again while the viewer asks for the AVI compressor: the
  # movie holds the renderer from its first question on, so the model waits for its
  # end, the movie is made whole of the model it began with, no other file is left,
  # and the host's model and view come after it.
  def test_a_model_the_host_sends_while_an_avi_movie_asks_for_its_compressor_waits_for_the_movie
    File.write(File.join(@home, ".VellicorApp"), AVI_PREVIEW_MOVIES)
    animation = cottage_with_an_animation(200)
    movie = File.join(@home, "resent.avi")
    start_avi_movie(movie)
    assert export_again(@session.interface, @model, LAWN_CAMERA), "the host's commands are answered meanwhile"
    assert driver("key", viewer_pid, "Return", 80, AVI_COMPRESSOR), "the default compressor"
    read = read_movie(movie, 120)
    assert_equal [640, 480], read[:size]
    assert_equal movie_frames(animation.last_time, 30.0, 1.0), read[:pictures], "every frame, and no more"
    assert_operator read[:largest_step], :<, [4 * read[:median_step], 10].max, "no picture of the host's new view"
    refute_nil settled_picture(60) { |p| lawn_only?(p) }, "the host's model and view follow once the movie has ended"
    assert_equal ["resent.avi"], Dir.children(@home).grep(/\.avi\z/), "no other movie file"
    assert @session.interface.is_alive
  end

  # Escape, pressed where the keyboard is with no click first, in each window of a
  # movie ends it as its Cancel does: no movie and no file after each question; the
  # progress window ends the run early, and the user is told what the file holds.
  # While the movie runs, every tool and menu and the presets list are drawn disabled.
  def test_escape_in_each_window_of_a_movie_and_the_windows_it_disables
    File.write(File.join(@home, ".VellicorApp"), AVI_PREVIEW_MOVIES)
    # A slow walk: the movie runs long after every look at the windows.
    animation = cottage_with_an_animation(10)
    pid = viewer_pid
    movie = File.join(@home, "escaped.avi")
    main_tools = tools_shown(MAIN_TOOLS)
    panel_tools = tools_shown(PANEL_TOOLS, PANEL)
    # Each question of the movie in turn, those before it answered.
    questions = [
      ["Movie Settings", -> { driver("key", pid, "Return", 80, "Movie Settings") }],
      ["Generate a movie file", lambda do
        driver("type", pid, movie.delete_suffix(".avi"), "Generate a movie file") &&
          driver("key", pid, "Return", 80, "Generate a movie file")
      end],
      [AVI_COMPRESSOR, nil]
    ]
    questions.each_with_index do |(title, _), asked|
      assert click_tool("Movie.png", PANEL), "the movie tool"
      questions.first(asked).each { |before, answer| assert answer.call, "#{before} answered" }
      assert shown?(title, 10), "#{title} opens"
      assert wait_for(5) { focused == title }, "#{title} has the keyboard: #{focused}"
      # The user reads the question first.
      wait_for(1) { false }
      assert driver("press", "Escape", 40)
      assert wait_for(5) { !shown?(title) }, "Escape ends #{title}"
      refute shown?(PROGRESS, 1), "after #{title}, no movie runs"
      refute File.exist?(movie), "after #{title}, no file"
      assert_equal main_tools, tools_shown(MAIN_TOOLS), "after #{title}, the tools are back"
    end

    # The pointer rests on the movie tool until its tooltip shows, as a user's does.
    movie_tool = locate("Movie.png", PANEL)
    _, _, width, height = geometry(PANEL)
    assert driver("wheel", pid, movie_tool[0].to_f / width, movie_tool[1].to_f / height, 0, PANEL)
    assert wait_for(5) { popups.include?("tooltip") }, "the movie tool's tooltip shows"
    start_avi_movie(movie)
    assert driver("key", pid, "Return", 80, AVI_COMPRESSOR)
    assert shown?(PROGRESS, 10), "the movie runs"
    menus = capture
    panel = capture(PANEL)
    assert_empty tools_shown(main_tools), "every tool of the main window is drawn disabled"
    assert_empty tools_shown(panel_tools, PANEL), "and every tool of the panel"
    assert_operator darkest(menus, 0, 0, 0.3, 0.04), :>, 120, "the menus are drawn disabled"
    assert_operator darkest(panel, 0.1, 0.2, 0.5, 0.5), :>, 100, "the presets list is drawn disabled"
    # Over the tool again, then away: no tooltip comes, and none stays.
    assert driver("wheel", pid, movie_tool[0].to_f / width, movie_tool[1].to_f / height, 0, PANEL)
    wait_for(1.5) { false }
    assert driver("wheel", pid, 0.5, 0.5, 0)
    wait_for(1.0) { false }
    refute_includes popups, "tooltip", "no tooltip stands over the windows while the movie runs"
    assert shown?(PROGRESS), "the movie ran on meanwhile"
    assert wait_for(5) { focused == PROGRESS }, "the progress window has the keyboard: #{focused}"
    assert driver("press", "Escape", 40), "Escape in the progress window"
    told = message_box(10)
    refute_nil told, "the user is told what the movie's file holds"
    assert wait_for(5) { !shown?(PROGRESS) }, "the movie ends early"
    assert driver("key", pid, "Return", 80, told)
    read = read_movie(movie, 10)
    assert_operator read[:pictures], :>, 0, "the frames made are kept"
    assert_operator read[:pictures], :<, movie_frames(animation.last_time, 30.0, 1.0), "the run ended early"
    assert_equal main_tools, tools_shown(MAIN_TOOLS), "the tools are back"
    assert_operator darkest(capture, 0, 0, 0.3, 0.04), :<, 100, "and the menus"
  end

  # The host exports the model again while the user plays an animation: it plays to
  # its end, and the host's view comes after it.
  def test_a_preset_played_while_the_host_exports_again_plays_to_its_end
    animation = cottage_with_an_animation(100)
    assert_operator animation.last_time, :>, 3, "an animation of a few seconds"
    first = capture
    # The new animation is selected; Enter plays it.
    started = now
    assert driver("key", viewer_pid, "Return", 40, PANEL)
    assert wait_for(10) { (p = capture) && !same_view?(p, first) }, "the animation plays"
    assert export_again(@session.interface, @model, LAWN_CAMERA), "the host's commands are answered while it plays"
    lawn_at = nil
    wait_for(animation.last_time + 30) { (p = capture) && lawn_only?(p) && (lawn_at = now) }
    refute_nil lawn_at, "the host's view follows"
    assert_operator lawn_at - started, :>=, animation.last_time, "the animation played to its end first"
    assert @session.interface.is_alive
  end

  LIGHT_MAP_DIALOG = "Create Lightmap"
  # The stress script asks for more rounds (VL_BAKE_ROUNDS).
  BAKE_ROUNDS = Integer(ENV.fetch("VL_BAKE_ROUNDS", "3"))

  # Plays the selected key animation as a user does: Enter on it in the panel, or a
  # double-click on its row; true once the view moves.
  def play_animation(by_double_click)
    first = capture
    if by_double_click
      row = locate("KeyFrameAnimationSmall.png", PANEL)
      refute_nil row, "the list shows the key animation"
      assert driver("dclick", viewer_pid, *row, PANEL)
    else
      assert driver("key", viewer_pid, "Return", 40, PANEL)
    end
    wait_for(10) { (p = capture) && !same_view?(p, first) }
  end

  # Create Lightmap clicked while a key animation plays, round after round (the bake
  # at its end once replaced the light maps that the animation's renders were
  # reading): the bake ends the playback before its dialog opens, or is refused and
  # says why; the viewer lives through every bake, and the view stays where the
  # playback stopped.
  def test_light_maps_baked_while_an_animation_plays_end_the_playback_and_the_viewer_lives
    # A slow walk: it would play on long after each bake.
    animation = cottage_with_an_animation(25)
    assert_operator animation.last_time, :>, 15, "an animation that outlasts a bake"
    pid = viewer_pid
    started = refused = 0
    BAKE_ROUNDS.times do |round|
      how = "round #{round + 1}, played by #{round.odd? ? "a double-click" : "Enter"}"
      assert play_animation(round.odd?), "#{how}: the animation plays"
      assert click_tool("CreateLightMap.png"), "#{how}: the toolbar's light-map tool"
      if shown?(LIGHT_MAP_DIALOG, 5)
        started += 1
        assert driver("type", pid, "60", LIGHT_MAP_DIALOG), how
        assert driver("key", pid, "Return", 80, LIGHT_MAP_DIALOG), how
        # From the second bake on, the viewer asks before replacing its light maps.
        if started > 1
          told = message_box(10)
          refute_nil told, "#{how}: the viewer asks before replacing the light maps"
          assert driver("key", pid, "Return", 80, told), how
        end
        assert wait_for(10) { shown?(PROGRESS) }, "#{how}: the bake runs"
        assert wait_for(120) { !shown?(PROGRESS) }, "#{how}: the bake ends"
        stopped = settled_picture(30)
        refute_nil stopped, "#{how}: the view settles: the playback ended"
        wait_for(1.0) { false }
        assert_equal stopped, capture, "#{how}: the view stays where the playback stopped"
      else
        refused += 1
        told = message_box(5)
        refute_nil told, "#{how}: a refused bake says why"
        assert driver("key", pid, "Return", 80, told), how
      end
      assert_equal pid, viewer_pid, "#{how}: the viewer lives"
      assert @session.interface.is_alive, "#{how}: and answers the host"
    end
    puts "bakes during playback: #{started} started, #{refused} refused, in #{BAKE_ROUNDS} rounds"
  end

  # The X window of that title, the topmost of several (the panel's question over the panel).
  def window_id(title)
    id = ChildProcess.output(UIDRIVER, "window", viewer_pid.to_s, "0", title, err: File::NULL).strip
    id.empty? ? nil : id
  end

  # The user's Add View in the panel, named as the dialog offers; the panel's question
  # that follows (a window of the panel's title over the panel) answered with a key:
  # Return keeps the stored presets, Alt+R replaces them.
  def add_view_and_answer(panel, key, how)
    assert click_tool("View.png", PANEL), "the panel's add-view tool"
    assert driver("key", viewer_pid, "Return", 80, "Create New Preset"), "the name dialog opens"
    assert wait_for(10) { ![nil, panel].include?(window_id(PANEL)) }, "#{how}: the user is asked"
    assert driver("key", viewer_pid, key, 80, PANEL), "#{how}: #{key} answers"
  end

  # The host's load of the stored presets fails (its script raises, or answers fewer
  # integers than the block's byte count): the viewer says so, and the presets stay
  # in the model, through an Add View the user keeps them for, until the user lets
  # the list replace them.
  def test_presets_a_failed_host_answer_did_not_hand_over_are_kept_until_the_user_agrees
    open_cottage
    open_panel
    import_scenes
    kept = stored_after_change(@scenes.size)
    values = @model.attributes.fetch("presets")
    @session.quit
    assert wait_for(30) { viewer_pid.nil? }, "the viewer closes"

    failures = {
      "raises" => ->(_stored) { raise "the attribute store is locked" },
      "answers fewer integers than its byte count" => ->(stored) { stored.first(stored.size / 2) }
    }
    failures.each do |how, answer|
      @model.attributes.store("presets", values)
      start_cottage(&answer)
      told = message_box(40)
      refute_nil told, "#{how}: the user is told"
      assert driver("key", viewer_pid, "Return", 40, told)
      open_panel

      panel = window_id(PANEL)
      add_view_and_answer(panel, "Return", how)
      wait_for(2) { false }
      assert_equal kept, stored_presets, "#{how}: the host model keeps its presets"

      add_view_and_answer(panel, "Alt_L+r", how)
      replaced = stored_after_change(2)
      assert_equal %w[View1 View2], replaced.map(&:name), how
      @session.quit
      assert wait_for(30) { viewer_pid.nil? }, "#{how}: the viewer closes"
    end
  end

  def test_the_panel_list_and_a_view_made_in_the_viewer_come_back_with_the_model
    open_cottage
    open_panel
    import_scenes
    stored_after_change(@scenes.size)

    # A step toward the cottage, kept as a view of the user's own.
    garden = settled_picture
    assert driver("wheel", viewer_pid, 0.5, 0.55, 2)
    stepped = settled_picture(20) { |p| !same_view?(p, garden) }
    refute_nil stepped, "the wheel moved the camera"
    puts "stepped from the garden: mean difference per channel #{stepped.mean_difference(garden).map { |d| d.round(2) }}"
    assert click_tool("View.png", PANEL), "the panel's add-view tool"
    assert driver("key", viewer_pid, "Return", 80, "Create New Preset"), "the name dialog opens"
    before = stored_after_change(@scenes.size + 1)
    assert_equal "View1", before.last.name
    refute near?(before.first.at, before.last.at, 1.0), "the view keeps the stepped eye, not the garden's"

    # The user closes the viewer; later the model is opened again.
    assert driver("close", viewer_pid)
    assert wait_for(10) { @session.closed? }, "the host learns the viewer closed"
    assert_equal before.map(&:name), stored_presets.map(&:name), "closing leaves the host model's list as it was"
    open_cottage
    open_panel

    # The list came back: the stored view still takes the camera to where it was made ...
    select_rows(@scenes.size)
    assert driver("key", viewer_pid, "Return", 40, PANEL)
    back = settled_picture(30) { |p| same_view?(p, stepped) }
    refute_nil back, "the view made in the viewer shows what it showed"
    puts "the view again: mean difference per channel #{back.mean_difference(stepped).map { |d| d.round(2) }}"
    # ... and the scenes imported again are named around the stored ones.
    import_scenes
    after = stored_after_change(2 * @scenes.size + 1)
    assert_equal before.map { |p| [p.type, p.name, p.at] }, after.first(before.size).map { |p| [p.type, p.name, p.at] }
    assert_equal @scenes.map { |n| "#{n} (1)" }, after.drop(before.size).map(&:name)
  end
end
