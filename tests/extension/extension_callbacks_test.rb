# frozen_string_literal: true

# What the viewer sends reaches the host's callbacks, their answers reach the
# viewer, and whatever a callback calls (a quit, an init_renderer, a jump out of
# it) ends the connection or reaches the host as Ruby would have it.

require_relative "fake_viewer_case"

class ExtensionCallbacksTest < Minitest::Test
  include FakeViewerCase

  def test_a_camera_or_date_from_the_viewer_reaches_ruby_and_drops_the_next_camera_once
    instruct("link 1")
    instruct("post-camera 1 2 3 0 1 0 0 0 1 0.75")
    assert wait_for { @cb.names.include?(:on_camera_changed_by_gui) }
    values = @cb.calls.assoc(:on_camera_changed_by_gui)[1]
    assert_equal [1, 2, 3, 0, 1, 0, 0, 0, 1, 0.75], values
    assert(values.all?(Float))
    camera = [[0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [5, 0, 70]]
    @ui.do_rendering(*camera)
    assert_empty lines("DoRendering")
    @ui.do_rendering(*camera)
    assert_equal 1, lines("DoRendering").size

    instruct("post-date 2027 3 4 5 6 7")
    assert wait_for { @cb.names.include?(:on_datetime_updated) }
    assert_equal [2027.0, 3.0, 4.0, 5.0, 6.0, 7.0], @cb.calls.assoc(:on_datetime_updated)[1]
    2.times { @ui.do_rendering(*camera) }
    assert_equal 2, lines("DoRendering").size
  end

  def test_a_reload_camera_that_the_viewer_drops_leaves_the_reload_pending
    instruct("link 1")
    instruct("post-camera 1 2 3 0 1 0 0 0 1 0.75")
    assert wait_for { @cb.names.include?(:on_camera_changed_by_gui) }
    instruct("link 0")
    @ui.init_reload
    camera = [[0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [5, 0, 70]]
    @ui.do_rendering(*camera)
    assert_empty lines("DoRendering"), "dropped: the viewer reported its own camera"
    @ui.do_rendering(*camera)
    assert_equal 1, lines("DoRendering").size, "the reload still gets its camera"
  end

  def test_parameters_cross_as_integer_arrays_both_ways
    { "010203040506" => [6, 67_305_985, 1541], "01020304" => [4, 67_305_985], "-" => [0],
      "0102030405" => [5, 67_305_985, 5] }.each do |hex, array|
      @cb.calls.clear
      instruct("post-save block #{hex}")
      assert wait_for { @cb.names.include?(:save_parameters) }
      assert_equal [:save_parameters, "block", array], @cb.calls.last
      instruct("ask-load block")
      assert wait_for { log.any? { |l| l.start_with?("Answer load block") } }
      assert_equal "Answer load block #{hex}", log.grep(/^Answer load block/).last
      File.write(File.join(@dir, "commands.log"), "")
    end
  end

  def test_prepare_answers_the_viewers_loads_and_survives_bad_answers
    @cb.stored["background"] = [6, 67_305_985, 1541]
    @cb.stored["brightness2"] = [8, 1]
    @cb.stored["gamma"] = -> { raise "broken script" }
    @cb.stored["eye_height"] = "seventy"
    @cb.stored["light_factors"] = [-4]
    _, err = capture_subprocess_io { @ui.prepare_renderer }
    loaded = log.grep(/^Loaded/)
    # A failed answer is not "nothing stored": the viewer learns it could not be read.
    assert_equal ["Loaded background 010203040506", "Loaded brightness2 unread", "Loaded gamma unread",
                  "Loaded eye_height unread", "Loaded light_factors unread", "Loaded lightMap_settings none",
                  "Loaded presets none"], loaded
    assert_match(/broken script/, err)
    @ui.set_progress(1)
    assert_includes log, "SetProgress 1", "a callback that raised left nothing locked"
  end

  def test_the_viewers_requests_are_answered_from_ruby
    scene = ["K\u00fcche", 1, 2, 3, 0, 1, 0, 0, 0, 1, 0.5, 1, 2026, 6, 21, 18, 0, 0, 46.5, 7.5, 0.25]
    [[scene * 2, 2], [scene * 2 + [1] * 20, 2], [scene + [1] * 20, 1], [scene.first(20), 0]].each do |list, count|
      @cb.scenes = list
      instruct("ask scenes")
      assert wait_for { log.grep(/^Answer scenes/).size == 1 }
      answer = log.grep(/^Answer scenes/).first
      assert_equal count, answer.split(" ")[2].to_i, answer
      assert_includes answer, "[K\u00fcche] 1 2 3 0 1 0 0 0 1 0.5 1 2026 6 21 18 0 0 46.5 7.5 0.25" if count.positive?
      File.write(File.join(@dir, "commands.log"), "")
    end
    instruct("ask camera")
    instruct("ask shadow")
    assert wait_for { log.grep(/^Answer (camera|shadow)/).size == 2 }
    assert_includes log, "Answer camera #{Array.new(13) { |i| (i * 1.5).to_s.sub(/\.0$/, '') }.join(' ')}"
    assert_includes log, "Answer shadow 0.25 47.5 8.25 2026 6 21 17 30 15 -3"

    @cb.camera_info = [1] * 12
    @cb.shadow_info = nil
    capture_subprocess_io do
      instruct("ask camera")
      instruct("ask shadow")
      assert wait_for { log.grep(/^Answer (camera|shadow) none/).size == 2 }
    end

    # More scenes than the viewer takes: refused before they are read, and the host told why.
    @cb.scenes = scene * 10_001
    _, err = capture_subprocess_io do
      instruct("ask scenes")
      assert wait_for { log.grep(/^Answer scenes none/).size == 1 }
    end
    assert_match(/on_get_scenes holds 10001 scenes, more than the 10000 the viewer takes/, err)
  end

  def test_the_callback_object_lives_as_long_as_the_connection
    seen = []
    callbacks = Class.new { define_method(:on_reload) { seen << :reload } }
    @ui.init_renderer(callbacks.new, nil)
    assert wait_for { log.grep(/^Started/).size == 2 }
    GC.start(full_mark: true, immediate_sweep: true)
    GC.compact if GC.respond_to?(:compact)
    instruct("post-reload")
    assert wait_for { seen == [:reload] }
  end

  def test_closing_the_viewer_tells_ruby_and_ends_the_connection
    instruct("close")
    assert wait_for { @cb.names.include?(:on_renderer_quit) }
    assert_equal false, @ui.is_alive
    assert_nil @ui.do_rendering([0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])
    assert_nil @ui.prepare_renderer
    assert_equal true, @ui.init_renderer(@cb, nil)
    assert wait_for { log.grep(/^Started/).size == 2 }
    assert_equal true, @ui.is_alive
  end

  # What a plugin's on_renderer_quit calls: the connection it belongs to ends once
  # the callback has returned, whatever it called, and a viewer it starts stays.
  def test_what_on_renderer_quit_calls_works_whether_the_viewer_closed_or_was_killed
    handle = small_document.register
    calls = {
      quit: ->(ui) { ui.quit },
      init_renderer: ->(ui) { ui.init_renderer(@cb, nil) },
      is_alive: ->(ui) { ui.is_alive },
      do_import: ->(ui) { ui.do_import(handle, "/models/house.skp") rescue $! },
    }
    endings = {
      closed: -> { instruct("close") },
      killed: -> { Process.kill(:KILL, viewer_pid) },
    }
    calls.each do |call, action|
      endings.each do |ending, finish|
        name = "#{call} when #{ending}"
        answers = []
        ui = @ui
        @cb.define_singleton_method(:on_renderer_quit) do
          record(:on_renderer_quit)
          answers << action.call(ui)
        end
        @cb.calls.clear
        before = started_count
        finish.call
        assert wait_for { answers.size == 1 }, name
        wait_for(0.3) { false }
        assert_equal 1, @cb.names.count(:on_renderer_quit), "#{name}: told once"
        case call
        when :quit, :is_alive
          assert_includes [nil, false], answers.first, name
          assert_equal false, @ui.is_alive, name
        when :do_import
          assert_kind_of RuntimeError, answers.first, name
          assert_equal "do_import: no viewer runs; nothing was imported", answers.first.message, name
          assert_equal false, @ui.is_alive, name
        when :init_renderer
          assert_equal true, answers.first, name
          assert_equal before + 1, started_count, "#{name}: a viewer started inside the callback"
          assert_equal true, @ui.is_alive, "#{name}: the new viewer stays"
          @ui.show_message(name)
          assert_equal "ShowMessage |#{name}", log.last, "#{name}: it takes the next command"
        end
        next if @ui.is_alive

        assert_equal true, @ui.init_renderer(@cb, nil)
        assert wait_for { started_count == before + 1 }, name
      end
    end
  ensure
    VellicorHost::HostDocument.unregister(handle) if handle
  end

  # An interrupt, exit, throw or Thread#kill inside a callback reaches the host as
  # Ruby would deliver it, from the host's loop (VLHost.pump) or from the method
  # whose wait the callback ran in, and the extension goes on working afterwards.
  def test_a_jump_inside_a_callback_reaches_the_host_as_ruby_delivers_it
    jumps = {
      "Ctrl+C" => ["Process.kill(:INT, Process.pid); sleep 5", "interrupted"],
      "exit 3" => ["exit 3", nil],
      "throw" => ["throw :out, 'thrown'", "thrown"],
      "Thread#kill" => ["Thread.current.kill", "killed"],
    }
    places = {
      "the host loop" => ['ui.show_message("fake:post-reload"); loop { VLHost.pump(0.05) }', "on_reload"],
      "prepare_renderer's wait" => ["ui.prepare_renderer", "load_parameters"],
    }
    jumps.each do |jump, (action, outcome)|
      places.each do |place, (run, callback)|
        name = "#{jump} inside #{callback} from #{place}"
        dir = Dir.mktmpdir("fake-viewer-jump")
        # A signal goes to the main thread; a thread's kill is seen from another one.
        host = jump == "Thread#kill" ? "worker = Thread.new(&body); worker.join; outcome ||= 'killed'" : "body.call"
        script = <<~RUBY
          require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
          require #{File.join(HOST_EXT, 'VLHost').inspect}
          $stdout.sync = true
          callbacks = Object.new
          callbacks.define_singleton_method(:#{callback}) do |*|
            next if @fired
            @fired = true
            #{action}
          end
          ui = Vellicor_SUInterface.new
          ui.init_renderer(callbacks, nil)
          outcome = nil
          body = lambda do
            outcome = catch(:out) do
              #{run}
              "returned"
            end
          rescue Interrupt
            outcome = "interrupted"
          end
          #{host}
          puts outcome
          puts ui.is_alive
          ui.show_message("afterwards")
          ui.quit
        RUBY
        out = ChildProcess.output({ "VL_FAKE_VIEWER_DIR" => dir }, RbConfig.ruby, "-e", script, err: File::NULL)
        status = $?
        child_log = File.readlines(File.join(dir, "commands.log"), chomp: true)
        if outcome
          assert_equal "#{outcome}\ntrue\n", out, name
          assert_includes child_log, "ShowMessage |afterwards", "#{name}: the connection works on"
        else
          assert_equal "", out, name
          assert_equal 3, status.exitstatus, "#{name}: the host ends with the status given"
        end
        assert poll_until(5) { File.readlines(File.join(dir, "commands.log"), chomp: true).include?("Closed") },
               "#{name}: the viewer closed"
      ensure
        FileUtils.rm_rf(dir)
      end
    end
  end

  def test_quit_inside_a_method_runs_once_the_method_has_returned
    vertices = [0, 0, 0, 0, 0, 1, 0, 0, 0, 0] * 3
    cases = {
      "load_parameters during prepare_renderer" => lambda {
        @cb.stored["gamma"] = -> { @ui.quit && [1] }
        @ui.prepare_renderer
      },
      "a vertex's to_f" => -> { @ui.append_faces([Sneaky.new(0.5) { @ui.quit }] + vertices.drop(1), [0, 1, 2, 0]) },
      "an index's to_int" => -> { @ui.append_faces(vertices, [0, 1, Sneaky.new(2) { @ui.quit }, 0]) },
      "a material's to_f" => -> { @ui.append_material(material(a10: Sneaky.new(20) { @ui.quit })) },
      "a message's to_str" => -> { @ui.show_message(Sneaky.new("bye") { @ui.quit }) },
      "a camera's to_f" => -> { @ui.do_rendering([0, 0, Sneaky.new(70) { @ui.quit }], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0]) },
    }
    cases.each do |name, call|
      assert_equal true, @ui.is_alive, name
      count = log.size
      capture_subprocess_io { call.call }
      assert_equal false, @ui.is_alive, "#{name}: the viewer was asked to quit afterwards"
      assert_operator log.size, :>, count, "#{name}: the method itself was done first"
      assert wait_for { log.last == "Closed" }, "#{name}: #{log.last}"
      @cb.stored.clear
      assert_equal true, @ui.init_renderer(@cb, nil)
      assert wait_for { log.last&.start_with?("Started") }, name
    end
    assert_includes log, "ShowMessage |bye"
  end

  # Ruby code inside a method (a callback of its wait, an argument's conversion)
  # may start another viewer: the method ends on the viewer it began with, which is
  # told to close once the method has returned; the new one stays.
  def test_init_renderer_inside_a_method_replaces_the_connection_once_the_method_has_returned
    cases = {
      "load_parameters during prepare_renderer" => lambda {
        @cb.stored["gamma"] = -> { @ui.init_renderer(@cb, nil) && [1] }
        @ui.prepare_renderer
        "Loaded presets"
      },
      "a progress's to_f" => lambda {
        @ui.set_progress(Sneaky.new(0.5) { @ui.init_renderer(@cb, nil) })
        "SetProgress 0.5"
      },
    }
    cases.each do |name, call|
      File.write(File.join(@dir, "commands.log"), "")
      last = nil
      capture_subprocess_io { last = call.call }
      assert_equal 1, started_count, "#{name}: a new viewer started"
      assert wait_for { log.include?("Closed") }, "#{name}: the old viewer closed"
      assert_operator log.rindex { |l| l.start_with?(last) }, :<, log.index("Closed"),
                      "#{name}: the method ended on the old viewer first"
      assert_equal true, @ui.is_alive, name
      @cb.stored.clear
      @ui.show_message("after #{name}")
      assert_equal "ShowMessage |after #{name}", log.last, "#{name}: the new viewer takes the next command"
    end
  end
end
