# frozen_string_literal: true

require "etc"

# How busy the machine is, for a test that bounds a response time: several test
# runs and builds share the cores, and a response that takes 1 s on an idle machine
# takes longer when every core has several processes waiting for it. A bound is
# stretched by the load of the last minute per core, never shortened.
module MachineLoad
  module_function

  def factor = [File.read("/proc/loadavg").to_f / Etc.nprocessors, 1.0].max

  def bound(seconds) = seconds * factor
end
