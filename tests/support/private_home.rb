# frozen_string_literal: true

require "fileutils"
require "tmpdir"
require_relative "viewer_process"

# A HOME of the test's own, so the viewer's settings file and GTK's per-user
# files start fresh and never touch the user's. It holds the folders a user's
# home has: GTK records the files chosen in its file dialog under .local/share,
# and warns when it cannot.
module PrivateHome
  # How long a viewer that was told to quit may take to end.
  VIEWER_END_LIMIT = 10 * Float(ENV.fetch("VL_TIME_SCALE", "1"))

  def self.enter(prefix)
    home = Dir.mktmpdir(prefix)
    FileUtils.mkdir_p([File.join(home, ".local", "share"), File.join(home, ".config")])
    saved = ENV["HOME"]
    ENV["HOME"] = home
    [home, saved]
  end

  # The folder goes once the viewers started from it have ended: a viewer still
  # closing writes GTK's files into it.
  def self.leave(home, saved)
    deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + VIEWER_END_LIMIT
    until ViewerProcess.running.empty? || Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline
      sleep 0.05
    end
    ENV["HOME"] = saved
    FileUtils.rm_rf(home)
  end
end
