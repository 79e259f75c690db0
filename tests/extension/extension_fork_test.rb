# frozen_string_literal: true

# The viewer belongs to the host's process that started it. A child the host forks
# (an export, a background job) inherits the connection's objects, but has no viewer:
# whatever it calls answers as without one, and however it ends, its parent's viewer
# and connection stay as they were.

require_relative "fake_viewer_case"

class ExtensionForkTest < Minitest::Test
  # What the forked child does, and what it prints of it.
  CHILD_ACTIONS = {
    "quit" => "t = now; ui.quit; puts \"quit \#{now - t}\"",
    "an inherited at_exit quit" => "exit",
    "exit" => "$quit_at_exit = false; exit",
    "exit!" => "exit!(0)",
    "a camera" => "ui.do_rendering([0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])",
    "is_alive" => "puts \"alive \#{ui.is_alive}\"",
    "do_import" => "begin; ui.do_import(0, '/models/x.skp'); rescue => e; puts \"import \#{e.message}\"; end",
    "the host loop pumped" => "VLHost.pump(0.3)",
    "SIGKILL" => "Process.kill(:KILL, Process.pid)",
    # A viewer of its own, which its host loop serves.
    "init_renderer" => <<~RUBY,
      ENV["VL_FAKE_VIEWER_DIR"] = Dir.mktmpdir("fake-viewer-child")
      ui.init_renderer(callbacks, nil)
      ui.show_message("fake:post-reload")
      deadline = now + 5
      VLHost.pump(0.05) until callbacks.names.include?(:on_reload) || now > deadline
      puts "own viewer \#{ui.is_alive} \#{callbacks.names.join(',')}"
      ui.quit
      FileUtils.rm_rf(ENV["VL_FAKE_VIEWER_DIR"])
    RUBY
  }.freeze

  # The host: connects, has the viewer post a reload it does not take yet, forks the
  # child (whose life ends with exit! unless its action ends it otherwise), then asks
  # its own viewer, and prints what it saw. Every line its child prints comes first.
  def host_script(action)
    <<~RUBY
      require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
      require #{File.join(HOST_EXT, 'VLHost').inspect}
      require "fileutils"
      require "tmpdir"
      $stdout.sync = true
      def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)
      callbacks = Class.new do
        attr_reader :names
        def initialize = @names = []
        def on_reload = @names << :on_reload
        def on_renderer_quit = @names << :on_renderer_quit
      end.new
      ui = Vellicor_SUInterface.new
      ui.init_renderer(callbacks, nil)
      $quit_at_exit = true
      # A host script's clean-up, registered before the fork: the child inherits it.
      at_exit { ui.quit if $quit_at_exit }
      ui.show_message("fake:post-reload")
      child = fork do
        #{action}
        exit!(0)
      end
      Process.wait(child)
      deadline = now + 1
      VLHost.pump(0.05) until now > deadline
      puts "parent alive \#{ui.is_alive}"
      ui.do_rendering([1, 2, 3], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])
      puts "parent callbacks \#{callbacks.names.join(',')}"
    RUBY
  end

  def test_what_a_forked_child_does_leaves_its_parents_viewer_as_it_was
    FakeViewerHosts.run(CHILD_ACTIONS.keys, until_logged: "Closed") { |name, _| host_script(CHILD_ACTIONS[name]) }.each do |name, (out, status, log)|
      out = out.lines(chomp: true)
      assert status.success?, "#{name}: #{status.inspect}"
      assert_includes out, "parent alive true", name
      assert_includes out, "parent callbacks on_reload", "#{name}: the reload reached the parent, and no quit"
      camera = log.index { |l| l.start_with?("DoRendering 1 2 3 ") }
      refute_nil camera, "#{name}: the parent's viewer took its camera"
      assert_equal 1, log.grep(/^DoRendering/).size, "#{name}: the child's camera went nowhere"
      closed = log.index("Closed")
      refute_nil closed, "#{name}: the viewer closed at the parent's end"
      assert_operator camera, :<, closed, "#{name}: not before"
      case name
      when "quit"
        quit = out.grep(/^quit /).first
        refute_nil quit, name
        assert_operator quit.split.last.to_f, :<, MachineLoad.bound(0.5), "the child's quit returns at once"
      when "is_alive"
        assert_includes out, "alive false", "the child has no viewer"
      when "do_import"
        assert_includes out, "import do_import: no viewer runs; nothing was imported"
      when "init_renderer"
        assert_includes out, "own viewer true on_reload", "the child's own viewer and host loop work"
      end
    end
  end
end
