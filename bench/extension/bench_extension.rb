# frozen_string_literal: true

# What the Ruby benchmarks share: the built extension loaded from a copy with a
# stand-in viewer in VLApp's place, callbacks that answer nothing, and a clock.

require "fileutils"
require "tmpdir"

module BenchExtension
  module_function

  # Loads Vellicor.so from stage with viewer (a program) as its VLApp.
  def load(stage, viewer)
    dir = Dir.mktmpdir("vellicor-bench")
    at_exit { FileUtils.rm_rf(dir) }
    FileUtils.cp(File.join(stage, "Vellicor.so"), dir)
    FileUtils.cp(viewer, File.join(dir, "VLApp"))
    require File.join(dir, "Vellicor")
  end

  def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

  # Every callback answers nil.
  class Callbacks
    def method_missing(*) = nil
    def respond_to_missing?(*) = true
  end
end
