#!/usr/bin/env ruby
# frozen_string_literal: true

# Opens the viewer on the sample cottage and runs the host's message loop
# until the viewer is closed or ends (or Ctrl+C, or --seconds run out).
#   ruby host/demo.rb [--stage DIR] [--host-ext DIR] [--scene NAME] [--seconds N] [--verbose] [--import] [--fresh]
# With --import the extension reads the cottage from a host document (built of
# components, groups and layers) instead of the script streaming it.
# What the viewer stores in the model (views, animations, light settings, eye
# height) is saved with it when the demo ends and read again when it opens the
# model (see VellicorHost::AttributeFile for where); --fresh opens it without them
# and leaves what was kept alone unless the viewer stores something in that run:
# then what was kept is copied aside first, and the last line names the copy.

require "optparse"
require_relative "samples/cottage"
require_relative "samples/cottage_document"

root = File.expand_path("..", __dir__)
options = {
  stage: ENV.fetch("VL_STAGE_DIR", File.join(root, "build", "stage")),
  host_ext: ENV.fetch("VL_HOST_EXT_DIR", File.join(root, "build", "host"))
}
OptionParser.new do |o|
  o.banner = "Usage: ruby host/demo.rb [options]"
  o.on("--stage DIR", "folder with Vellicor.so and VLApp") { |v| options[:stage] = v }
  o.on("--host-ext DIR", "folder with VLHost.so") { |v| options[:host_ext] = v }
  o.on("--scene NAME", "start at a named view of the model") { |v| options[:scene] = v }
  o.on("--seconds N", Float, "close the viewer after N seconds") { |v| options[:seconds] = v }
  o.on("--verbose", "print every message from the viewer") { options[:verbose] = true }
  o.on("--import", "let the extension import the cottage from a host document") { options[:import] = true }
  o.on("--fresh", "open the model without what the viewer stored in it last time") { options[:fresh] = true }
end.parse!

begin
  require File.expand_path("Vellicor", options[:stage])
  require File.expand_path("VLHost", options[:host_ext])
rescue LoadError => e
  abort "#{e.message}\nBuild first (scripts/build), or point --stage and --host-ext at the built files."
end

model = VellicorHost::Samples::Cottage.build
saved = VellicorHost::AttributeFile.for_model(model.path)
saved.load_into(model.attributes) unless options[:fresh]
if options[:scene]
  scene = model.scenes.find { |s| s.name.casecmp?(options[:scene]) }
  abort "No view named #{options[:scene]}; the model has: #{model.scenes.map(&:name).join(', ')}" unless scene
  model.camera = scene.camera
end

logger = options[:verbose] ? ->(event) { warn "viewer: #{event.first} #{event.drop(1).inspect}" } : nil
document = options[:import] ? VellicorHost::Samples::CottageDocument.build(model).register : nil
session = VellicorHost::Session.new(model, interface: Vellicor_SUInterface.new, pump: VLHost, logger: logger,
                                           document: document)
stop = false
%w[INT TERM].each { |signal| Signal.trap(signal) { stop = true } }

begin
  session.start
  puts <<~TEXT
    The viewer shows "#{File.basename(model.path, '.*')}". Walk with W A S D (Space rises, Shift+Space sinks),
    drag with the left button to walk, the right button to look around, the middle
    button to orbit; the wheel steps toward what is under the cursor. With the chain
    tool ("Link camera to SketchUp") on, the viewer's camera is sent to this host.
    Views of the model can be imported in the presets panel. Close the viewer to end.
    What the viewer stores in the model is kept in #{saved.path}.
  TEXT

  deadline = options[:seconds] && Process.clock_gettime(Process::CLOCK_MONOTONIC) + options[:seconds]
  until stop || session.closed?
    session.run(0.25)
    break if deadline && Process.clock_gettime(Process::CLOCK_MONOTONIC) >= deadline
  end
ensure
  session.quit
  # The host saves the model as it closes it; a fresh run that stored nothing has
  # nothing to replace what the model kept, and one that did keeps a copy of it.
  kept = saved.save_run(model.attributes, fresh: options[:fresh])
  puts "This run replaced what the viewer had stored in #{saved.path}; what it held before is kept in #{kept}." if kept
end
