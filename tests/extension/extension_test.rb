# frozen_string_literal: true

# The extension's Ruby interface and callbacks, loaded into a real Ruby with a
# fake viewer beside it (the real IPC server with a recording command
# interface, see FakeViewer.cpp).

require "minitest/autorun"
require "fileutils"
require "rbconfig"
require "tmpdir"
require_relative "../support/child_process"
require_relative "../support/thread_stack_reserve"
require_relative "../support/thread_wait"

STAGE = ENV.fetch("VL_STAGE_DIR")
FAKE_VIEWER = ENV.fetch("VL_FAKE_VIEWER")
HOST_EXT = ENV.fetch("VL_HOST_EXT_DIR")

# A copy of the extension with the fake viewer in the place of VLApp.
EXTENSION_DIR = Dir.mktmpdir("vellicor-ext")
FileUtils.cp(File.join(STAGE, "Vellicor.so"), EXTENSION_DIR)
FileUtils.cp(FAKE_VIEWER, File.join(EXTENSION_DIR, "VLApp"))
Minitest.after_run { FileUtils.rm_rf(EXTENSION_DIR) }
require File.join(EXTENSION_DIR, "Vellicor")
require File.join(HOST_EXT, "VLHost")
require_relative "../../host/samples/cottage_document"
require_relative "../support/hostile_documents"

# Records every callback; answers come from a table or a block.
class RecordingCallbacks
  attr_reader :calls
  attr_accessor :stored, :scenes, :camera_info, :shadow_info

  def initialize
    @calls = []
    @stored = {}
    @scenes = []
    @camera_info = Array.new(13) { |i| i * 1.5 }
    @shadow_info = [0.25, 47.5, 8.25, 2026, 6, 21, 17, 30, 15, -3.5]
  end

  def names = @calls.map(&:first)
  def on_reload = record(:on_reload)
  def on_camera_changed_by_gui(values) = record(:on_camera_changed_by_gui, values)
  def on_datetime_updated(values) = record(:on_datetime_updated, values)
  def on_renderer_quit = record(:on_renderer_quit)
  def remove_attribute(name) = record(:remove_attribute, name)

  def save_parameters(name, values)
    record(:save_parameters, name, values)
    @stored[name] = values
  end

  def load_parameters(name)
    record(:load_parameters, name)
    answer = @stored[name]
    answer.respond_to?(:call) ? answer.call : answer
  end

  def on_get_scenes = record(:on_get_scenes) && @scenes
  def on_request_camera_info = record(:on_request_camera_info) && @camera_info
  def on_request_shadow_info = record(:on_request_shadow_info) && @shadow_info

  private

  def record(*call)
    @calls << call
    true
  end
end

class ExtensionTest < Minitest::Test
  def setup
    @dir = Dir.mktmpdir("fake-viewer")
    ENV["VL_FAKE_VIEWER_DIR"] = @dir
    @cb = RecordingCallbacks.new
    @ui = Vellicor_SUInterface.new
    assert_equal true, @ui.init_renderer(@cb, nil)
    assert wait_for { log.any? { |l| l.start_with?("Started") } }, "the fake viewer did not start"
  end

  def teardown
    @ui.quit
    FileUtils.rm_rf(@dir)
  end

  def log
    path = File.join(@dir, "commands.log")
    File.exist?(path) ? File.readlines(path, chomp: true) : []
  end

  def lines(name) = log.select { |l| l.split(" ", 2).first == name }
  def numbers(line) = line.split(" ").drop(1).map(&:to_f)

  # Pumps the host loop until the block is true or the time is up.
  def wait_for(seconds = 5)
    deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + seconds
    loop do
      return true if yield
      return false if Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline

      VLHost.pump(0.02)
    end
  end

  def instruct(text) = @ui.show_message("fake:#{text}")

  def material(**changes)
    a = [0.1, 0.2, 0.3, 0.5, 0.5, 0.5, 0.9, 0.9, 0.9, 0.5, 20.0, 0.25, 1, 1.5, 0, 0.75, 0, "", 5.0]
    changes.each { |i, v| a[i.to_s.delete("a").to_i] = v }
    a
  end

  def test_methods_convert_their_arguments_as_the_viewer_needs_them
    assert_nil @ui.append_material(material)
    assert_nil @ui.append_material(material(a18: -5.0))
    assert_nil @ui.append_material(material(a16: 1, a17: "/tmp/wood.png", a18: 5.0))
    m = lines("AppendMaterial").map { |l| l.split(" |", 2) }
    first = numbers(m[0][0])
    assert_equal [0.25, 0.25, 0.25], first[3, 3], "diffuse colour times the diffuse factor"
    assert_equal [1.0, 0.0, 0.0], [first[12], first[14], first[16]], "flags: glossy, not refracting, no texture"
    assert_equal 0.0, first[17], "no texture: a positive bump depth becomes 0"
    assert_equal "", m[0][1]
    assert_in_delta(-0.5, numbers(m[1][0])[17], 1e-6)
    assert_in_delta 0.5, numbers(m[2][0])[17], 1e-6
    assert_equal "/tmp/wood.png", m[2][1]

    @ui.append_light([0, 1, 2, 3, 4, 5, 6])
    @ui.append_light([1, 1, 1, 1, 0, 0, 100, 0, 0, -1, 0.5, 0.6])
    @ui.append_light([2, 1, 1, 1, 0, 0, 0])
    assert_equal [[1, 2, 3, 4, 5, 6]], lines("AppendPointLight").map { |l| numbers(l) }
    assert_equal 1, lines("AppendSpotLight").size
    refute log.any? { |l| l.start_with?("AppendDirectionalLight") }

    corners = (1..18).map(&:to_f)
    @ui.append_lem_light([2.0, 0.5, 0.25, 1.0, *corners])
    @ui.append_lem_light([2.0, 0.5, 0.25, 1.0, *corners, 99.0, 98.0])
    lem = lines("AppendLEMLight").map { |l| numbers(l) }
    assert_equal [1.0, 0.5, 2.0, 2.0, *corners], lem[0], "colour times power; two whole triangles"
    assert_equal lem[0], lem[1], "a partial triangle is not sent"

    @ui.append_faces([0, 0, 0, 0, 0, 3, 0.5, 0.5, 0.25, 0.25] * 3, [0, 1, 2, 0x00010000, 9])
    faces = numbers(lines("AppendFaces").first)
    assert_equal 3, faces[0]
    assert_equal [0, 0, 1], faces[4, 3], "normals arrive unit length"
    assert_equal [1, 0, 1, 2, 65_536], faces[31, 5], "one whole triangle, its material word unchanged"

    @ui.end_billboard([1, 2, 3], [0, -1, 0])
    assert_equal [[1, 2, 3, 0, -1, 0]], lines("EndBillboard").map { |l| numbers(l) }
    @ui.set_model_name("/home/ann/models/house.skp")
    @ui.set_model_name("")
    assert_equal ["SetModelName |house", "SetModelName |Untitled"], lines("SetModelName")
    @ui.show_message("half\0hidden")
    assert_includes log, "ShowMessage |half"
    @ui.set_progress(0.5)
    assert_includes log, "SetProgress 0.5"
  end

  def test_faces_outside_a_billboard_go_into_a_static_mesh_opened_for_them
    quad = [[0, 0, 0, 0, 0, 1, 0, 0, 0, 0] * 3, [0, 1, 2, 0]]
    2.times { @ui.append_faces(*quad) }
    @ui.start_billboard
    @ui.append_faces(*quad)
    @ui.end_billboard([0, 0, 0], [0, -1, 0])
    @ui.append_faces(*quad)
    @ui.prepare_renderer
    @ui.init_reload
    @ui.append_faces(*quad)
    commands = log.map { |l| l.split(" ", 2).first }.grep(/Mesh|Billboard|AppendFaces/)
    assert_equal %w[StartStaticMesh AppendFaces AppendFaces StartBillboard AppendFaces EndBillboard
                    StartStaticMesh AppendFaces StartStaticMesh AppendFaces], commands
  end

  def test_time_zones_are_whole_hours_toward_zero
    [[-3.5, -3], [5.75, 5]].each do |zone, sent|
      @ui.set_background_settings([0.5, 46.9, 7.4, 2026, 6, 21, 17, 30, 0, zone])
      assert_equal sent, numbers(lines("SetBackgroundSettings").last)[9]
    end
  end

  def test_an_unlinked_camera_is_sent_once_per_reload
    camera = [[0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [5, 0, 70]]
    3.times { @ui.do_rendering(*camera) }
    assert_equal 1, lines("DoRendering").size
    assert_equal [0, 0, 70, 1, 0, 0, 0, 0, 1, 0.8, 5, 0, 70, 1], numbers(lines("DoRendering").first).map { |x| x.round(6) }
    @ui.set_background_settings([0, 0, 0, 2026, 1, 1, 12, 0, 0, 0])
    assert_empty lines("SetBackgroundSettings"), "no reload pending: the unlinked viewer gets no sun"
    @ui.init_reload
    @ui.set_background_settings([0, 0, 0, 2026, 1, 1, 12, 0, 0, 0])
    @ui.do_rendering(*camera)
    @ui.do_rendering(*camera)
    assert_equal 1, lines("SetBackgroundSettings").size
    assert_equal 2, lines("DoRendering").size
    instruct("link 1")
    2.times { @ui.do_rendering(*camera) }
    assert_equal 4, lines("DoRendering").size, "a linked viewer gets every camera"
  end

  def test_bad_arguments_raise_and_send_nothing
    count = log.size
    assert_raises(ArgumentError) { @ui.append_material(material.first(18)) }
    assert_raises(ArgumentError) { @ui.append_material(material(a16: 1, a17: "/#{'x' * 259}")) }
    assert_raises(ArgumentError) { @ui.append_light([1, 1, 1, 1, 0, 0, 0]) }
    assert_raises(ArgumentError) { @ui.append_lem_light([1, 1, 1]) }
    assert_raises(ArgumentError) { @ui.set_background_settings([0] * 9) }
    assert_raises(ArgumentError) { @ui.do_rendering([0, 0], [1, 0, 0], [0, 0, 1], 1, [0, 0, 0]) }
    assert_raises(TypeError) { @ui.append_faces("not an array", []) }
    assert_raises(TypeError) { @ui.append_light([0, "red", 0, 0, 0, 0, 0]) }
    assert_raises(Encoding::InvalidByteSequenceError) { @ui.set_model_name("/tmp/bad\xFF.skp".b) }
    huge = "m" * 100_000_000
    long_name = "/models/#{'n' * 65_537}.skp"
    started = now
    assert_raises(ArgumentError) { @ui.show_message(huge) }
    assert_raises(ArgumentError) { @ui.set_model_name(long_name) }
    assert_operator now - started, :<, 1, "huge texts are refused at once"
    assert_equal count, log.size, "nothing reached the viewer"
    @ui.show_message("m" * 65_536)
    @ui.set_model_name("/models/#{"n" * 65_524}.skp")
    assert_equal 1, lines("ShowMessage").size, "a message of 65536 bytes is shown"
    assert_equal 1, lines("SetModelName").size, "a model name of 65536 bytes is shown"
    @ui.append_material(material(a16: 1, a17: "/#{'x' * 258}"))
    assert_equal 1, lines("AppendMaterial").size, "a path of 259 bytes fits"
  end

  # A small document: a painted definition placed twice, a face on a hidden
  # layer, a loose emitting face, a billboard and a point light.
  def small_document
    doc = VellicorHost::HostDocument.new
    hidden = doc.layer("Hidden", visible: false)
    red = doc.material("Red", colour: [1, 0, 0], attributes: { "reflection" => 0.3, "diffuse" => 1.0 })
    glow = doc.material("Glow", colour: [1, 1, 1], attributes: { "light_power" => 15, "diffuse" => 1.0 })
    box = doc.definition("Box")
    doc.face([[0, 0, 0], [1, 0, 0], [0, 1, 0]], into: box, material: red)
    [0, 10].each { |x| doc.instance(box, transform: VellicorHost::HostDocument.transform(translation: [x, 0, 0])) }
    doc.face([[0, 0, 5], [1, 0, 5], [0, 1, 5]], layer: hidden)
    doc.face([[0, 0, 9], [1, 0, 9], [0, 1, 9]], material: glow)
    tree = doc.definition("Tree", always_face_camera: true)
    doc.face([[-1, 0, 0], [1, 0, 0], [1, 0, 2], [-1, 0, 2]], into: tree)
    doc.instance(tree, transform: VellicorHost::HostDocument.transform(translation: [5, 5, 0]))
    lamp = doc.definition("Lamp", attributes: { "light-type" => "point" })
    doc.instance(lamp, transform: VellicorHost::HostDocument.transform(translation: [1, 2, 3]),
                       attributes: { "light-color" => 0x0000FF, "light-power" => 2.0 })
    doc
  end

  def test_an_imported_document_arrives_in_the_importers_command_order
    handle = small_document.register
    start = log.size
    assert_nil @ui.do_import(handle, "/models/house.skp")
    sent = log.drop(start).map { |l| l.start_with?("ShowMessage", "SetModelName") ? l : l.split(" ").first }
    mesh = %w[StartStaticMesh AppendFaces SetProgress EndStaticMesh]
    assert_equal ["SetModelName |house", "ShowMessage |Exporting materials...",
                  "AppendMaterial", "AppendMaterial",
                  "AppendMaterial", "SetProgress", "AppendMaterial", "SetProgress", "SetProgress",
                  "ShowMessage |Exporting sufaces...", *mesh, *mesh, *mesh,
                  "StartBillboard", "AppendFaces", "SetProgress", "EndBillboard",
                  "ShowMessage |Exporting lights...", "AppendPointLight",
                  "ShowMessage |Exporting LEM lights...", "AppendLEMLight",
                  "ShowMessage |", "SetProgress"], sent
    assert_equal [[20, 0, 0, 1, 2, 3]], lines("AppendPointLight").map { |l| numbers(l) }
    assert_equal [0.0, 0.5, 0.0], lines("SetProgress").first(3).map { |l| numbers(l).first }
    assert_in_delta 5.0 / 6, numbers(lines("SetProgress")[6]).first, 1e-6,
                    "after the last batch: the hidden face counts in the total but is not sent"
    assert VellicorHost::HostDocument.unregister(handle)
  end

  def test_the_cottage_document_imports_its_components_groups_layers_and_lights
    model = VellicorHost::Samples::Cottage.build
    handle = VellicorHost::Samples::CottageDocument.build(model).register
    start = log.size
    @ui.do_import(handle, model.path)
    VellicorHost::HostDocument.unregister(handle)
    sent = log.drop(start)
    count = ->(name) { sent.count { |l| l.split(" ", 2).first == name } }
    # Five groups (the scaffolding's is on a hidden layer), ten pieces of
    # furniture, the floor lamp and two pendants.
    assert_equal 5 + 10 + 1 + 2, count["StartStaticMesh"]
    assert_equal 3, count["StartBillboard"], "the trees"
    assert_equal 1, count["AppendPointLight"], "the lamp's bulb, nested in the lamp"
    assert_equal 3, count["AppendSpotLight"], "two pendants and the porch"
    assert_equal 1, count["AppendLEMLight"], "the lamp shade's outside"
    indices = sent.select { |l| l.start_with?("AppendFaces") }.map do |l|
      f = l.split(" ")
      f.drop(3 + f[1].to_i * 10)
    end
    assert_equal 5, indices.tally.values.max, "the five chairs: one definition's batch sent five times"
    porch = numbers(lines("AppendSpotLight").last)
    assert_equal [80, 72, 60], porch[0, 3].map(&:round)
    assert_equal [171, -14, 96], porch[3, 3].map(&:round)
    direction = porch[6, 3]
    assert_in_delta 0.0, direction[0], 1e-5
    assert_in_delta 2.0, direction[2] / direction[1], 1e-4, "along (0, -0.5, -1)"
    lamp = numbers(lines("AppendPointLight").first)
    assert_equal [150, 214, 62], lamp[3, 3].map(&:round)
    assert_equal model.materials.size + 3, count["AppendMaterial"], "the defaults, every material, the shade's inside"
    textured = model.materials.values.count(&:textured?)
    assert_equal textured, sent.count { |l| l.start_with?("AppendMaterial") && l =~ %r{/vellicor-\w{6}/[0-9A-F-]{35}\.png\z} }
  end

  def test_an_unknown_document_handle_imports_nothing
    handle = small_document.register
    VellicorHost::HostDocument.unregister(handle)
    start = log.size
    [handle, 0, -1, 2**40].each { |h| assert_nil @ui.do_import(h, "/models/house.skp") }
    assert_raises(TypeError) { @ui.do_import("1", "/models/house.skp") }
    assert_raises(TypeError) { @ui.do_import(1.0, "/models/house.skp") }
    @ui.show_message("still here")
    assert_equal ["ShowMessage |still here"], log.drop(start)
  end

  def test_integers_that_do_not_fit_their_field_raise_range_error_and_send_nothing
    count = log.size
    vertices = [0, 0, 0, 0, 0, 1, 0, 0, 0, 0] * 3
    assert_raises(RangeError) { @ui.append_faces(vertices, [0, 1, 2**32 + 2, 0]) }
    assert_raises(RangeError) { @ui.append_faces(vertices, [0, 1, 2, 2**32]) }
    assert_raises(RangeError) { @ui.append_faces(vertices, [0, 1, 2, -2**31 - 1]) }
    assert_raises(RangeError) { @ui.append_faces(vertices, [0, 1, 2**70, 0]) }
    assert_raises(RangeError) { @ui.set_background_settings([0, 0, 0, 2**32 + 2026, 1, 1, 12, 0, 0, 0]) }
    assert_raises(RangeError) { @ui.append_material(material(a12: 2**40)) }
    assert_equal count, log.size, "nothing reached the viewer"

    # A back material of 32768 or more makes the packed word positive in Ruby: same bits.
    @ui.append_faces(vertices, [0, 1, 2, 0xFFFF_0001])
    assert_equal [1, 0, 1, 2, -65_535], numbers(lines("AppendFaces").last)[31, 5]
  end

  def test_a_light_larger_than_the_command_block_is_refused_before_its_numbers_are_read
    limit = (64 * 1024 * 1024 - 24) / 36
    light = Array.new(4 + 9 * (limit + 1), 0.5)
    error = assert_raises(ArgumentError) { @ui.append_lem_light(light) }
    assert_equal "append_lem_light: #{limit + 1} triangles, at most #{limit} in one light", error.message
    light[0] = Sneaky.new(1.0) { flunk "a number was read" }
    assert_raises(ArgumentError) { @ui.append_lem_light(light) }
    refute log.any? { |l| l.start_with?("AppendLEMLight") }, "nothing reached the viewer"
  end

  def test_an_array_changed_by_its_own_conversion_is_read_safely
    vertices = [0.0, 0, 0, 0, 0, 1, 0, 0, 0, 0] * 3
    shrinking = vertices.dup
    shrinking[5] = Sneaky.new(1.0) { shrinking.clear }
    assert_raises(TypeError) { @ui.append_faces(shrinking, [0, 1, 2, 0]) }
    refute log.any? { |l| l.start_with?("AppendFaces") }, "nothing was sent"

    # Grown to new storage: the rest is read from it.
    growing = vertices.dup
    growing[5] = Sneaky.new(1.0) { growing.replace(vertices.first(6) + [2.0] * 24 + [0.0] * 100_000) }
    @ui.append_faces(growing, [0, 1, 2, 0])
    faces = numbers(lines("AppendFaces").last)
    assert_equal 3, faces[0]
    assert_equal [0, 0, 1, 2, 2, 2, 2], faces[4, 7], "the numbers after the conversion come from the grown array"
  end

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

  # However the host found its viewer gone, do_import answers the same: it raises.
  def test_do_import_raises_after_a_lost_viewer_whether_or_not_the_host_loop_has_run
    handle = small_document.register
    pid = viewer_pid
    Process.kill(:KILL, pid)
    # Ended whole (its leader is a zombie before its last thread has gone).
    assert poll_until(5) { zombie?(pid) && Dir.children("/proc/#{pid}/task").size == 1 }
    error = assert_raises(RuntimeError) { @ui.do_import(handle, "/models/house.skp") }
    assert_equal "do_import: no viewer runs; nothing was imported", error.message, "before the loop has run"
    assert wait_for { @cb.names.include?(:on_renderer_quit) }
    error = assert_raises(RuntimeError) { @ui.do_import(handle, "/models/house.skp") }
    assert_equal "do_import: no viewer runs; nothing was imported", error.message, "after on_renderer_quit"
  ensure
    VellicorHost::HostDocument.unregister(handle) if handle
  end

  def zombie?(pid)
    File.read("/proc/#{pid}/stat").split(") ").last.split.first == "Z"
  rescue SystemCallError
    false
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

  # No call waits for good on a viewer that never answers: one that uses CPU all the
  # while is given up at the call limit, a close that waits for a hung command thread
  # at the quit limit (both shortened here); either way the viewer is ended.
  def test_a_viewer_that_never_answers_is_given_up_at_the_limit_and_ended
    cases = {
      "a command the viewer spins on" => ["VL_TEST_CALL_MS", -> { @ui.show_message("fake:spin") }, true],
      "a quit whose close waits for a hung command thread" =>
        ["VL_TEST_QUIT_MS", -> { @ui.show_message("fake:hang-after"); @ui.quit }, false],
    }
    cases.each do |name, (limit, call, told)|
      before = started_count
      ENV[limit] = "1500"
      @ui.init_renderer(@cb, nil)
      ENV.delete(limit)
      assert wait_for { started_count == before + 1 }, name
      pid = viewer_pid
      @cb.calls.clear
      started = now
      assert_nil call.call, name
      waited = now - started
      assert_operator waited, :>=, 1.4, "#{name}: waited for as long as the limit"
      assert_operator waited, :<, 4, "#{name}: then given up, and the viewer ended within the grace"
      refute running?(pid), "#{name}: ended"
      assert_equal false, @ui.is_alive, name
      wait_for(0.3) { false }
      assert_equal told, @cb.names.include?(:on_renderer_quit), "#{name}: the host told of a lost viewer only"
    end
  end

  def test_quit_from_ruby_calls_no_callback
    assert_equal true, @ui.is_alive
    assert_nil @ui.quit
    assert_equal false, @ui.is_alive
    wait_for(0.5) { false }
    refute_includes @cb.names, :on_renderer_quit
    assert_includes log, "Closed"
  end

  # The host's loop runs on a thread of its own and waits without Ruby's lock while
  # this thread connects, streams and quits: the wait may be inside the receiver
  # that quit frees. (Under the address sanitizer a freed receiver touched fails the run.)
  def test_quit_while_another_thread_pumps_the_host_loop
    wall = [[0, 0, 0], [100, 0, 0], [100, 0, 100], [0, 0, 100]].flat_map { |p| p + [0, -1, 0, 0, 0, 0, 0] }
    stop = false
    pumped = 0
    pumping = Thread.new do
      until stop
        VLHost.pump(0.01)
        pumped += 1
      end
    end
    30.times do |round|
      @ui.quit
      assert_equal true, @ui.init_renderer(@cb, nil), "round #{round}"
      @ui.append_faces(wall, [0, 1, 2, 0, 0, 2, 3, 0])
      @ui.prepare_renderer
    end
    stop = true
    pumping.join
    assert_operator pumped, :>, 30, "the loop ran throughout"
    assert wait_for { started_count == 31 }, "every round started its viewer: #{started_count}"
    assert_equal true, @ui.is_alive, "the last connection is whole"
  ensure
    stop = true
    pumping&.join
  end

  # A number whose conversion runs Ruby code, as a hostile host's objects may.
  class Sneaky
    def initialize(value, &action)
      @value = value
      @action = action
    end

    def to_f = @action.call.then { @value.to_f }
    def to_int = @action.call.then { @value.to_i }
    def to_str = @action.call.then { @value.to_s }
  end

  def started_count = log.grep(/^Started/).size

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

  def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

  def stopped?(pid)
    Dir.glob("/proc/#{pid}/task/*/stat").all? { |f| File.read(f).split(") ").last.start_with?("T") }
  rescue SystemCallError
    false
  end

  def viewer_pid = log.grep(/^Started/).last.split.last.to_i

  # The stop lands a moment after kill returns; until then the viewer may still take a command.
  def stop_viewer(pid)
    Process.kill(:STOP, pid)
    assert wait_for { stopped?(pid) }, "the viewer stopped"
  end

  # Stopped a while (as swapping or a loaded machine stops it), the viewer is
  # waited for, without holding Ruby's other threads, and is not taken for lost.
  def test_a_stopped_viewer_is_waited_for_without_holding_the_other_threads
    pid = viewer_pid
    ticks = 0
    ticker = Thread.new { loop { sleep 0.1; ticks += 1 } }
    stop_viewer(pid)
    resumer = Thread.new { sleep 2; Process.kill(:CONT, pid) }
    started = now
    assert_nil @ui.show_message("after the stop")
    waited = now - started
    assert_operator waited, :>=, 1.5, "the call waited for the viewer"
    assert_operator ticks, :>=, waited * 3, "the ticker ran on meanwhile (10 a second)"
    assert_equal "ShowMessage |after the stop", log.last
    assert_equal true, @ui.is_alive
    wait_for(0.3) { false }
    refute_includes @cb.names, :on_renderer_quit
  ensure
    ticker&.kill
    resumer&.join
  end

  # Stopped for longer than the stuck limit (shortened here), the viewer is lost:
  # every method sees it gone, the host is told once, and the viewer is ended (it
  # would never run again to close by itself).
  def test_a_viewer_stopped_past_the_stuck_limit_is_lost_the_same_way_for_every_method
    ENV["VL_TEST_STUCK_MS"] = "1000"
    @ui.init_renderer(@cb, nil)
    ENV.delete("VL_TEST_STUCK_MS")
    assert wait_for { started_count == 2 }
    pid = viewer_pid
    ticks = 0
    ticker = Thread.new { loop { sleep 0.1; ticks += 1 } }
    stop_viewer(pid)
    begin
      started = now
      second = Thread.new { sleep 0.5; @ui.set_progress(0.5); now }
      assert_nil @ui.show_message("nobody listens")
      returned = now
      # The limit, then the grace a viewer being ended is given before it is terminated.
      assert_operator returned - started, :<, 3.5, "lost soon after the limit"
      assert_operator ticks, :>=, (returned - started) * 3, "the ticker ran on meanwhile (10 a second)"
      assert_operator second.value, :>=, returned, "the second thread's call waited its turn"
      assert_equal false, @ui.is_alive
      refute running?(pid), "ended, not only asked to close"
      later = now
      assert_nil @ui.show_message("still nobody")
      assert_nil @ui.append_material(material)
      assert_nil @ui.do_rendering([0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])
      assert_operator now - later, :<, 0.5, "later calls return at once"
      assert wait_for { @cb.names.include?(:on_renderer_quit) }, "the host is told"
      wait_for(0.3) { false }
      assert_equal 1, @cb.names.count(:on_renderer_quit), "once"
    ensure
      ticker.kill
      Process.kill(:CONT, pid) if running?(pid)
    end
    refute_includes log, "ShowMessage |still nobody"
  end

  # The process runs (an ended one of ours is reaped at once).
  def running?(pid)
    File.read("/proc/#{pid}/stat").split(") ").last.split.first != "Z"
  rescue SystemCallError
    false
  end

  # Ctrl-C or TERM while a call waits for a stopped viewer (which the host waits
  # for far longer) is taken within a second; a quit waits as a command does.
  def test_a_signal_during_a_long_wait_is_taken_within_a_second
    [%w[INT show_message("waits")], %w[TERM show_message("waits")], %w[INT quit]].each do |signal, call|
      dir = Dir.mktmpdir("fake-viewer-signal")
      script = <<~RUBY
        require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
        $stdout.sync = true
        ui = Vellicor_SUInterface.new
        ui.init_renderer(Class.new { def on_reload = nil }.new, nil)
        puts "up"
        $stdin.gets
        begin
          ui.#{call}
          puts "returned"
        rescue SignalException => e
          puts "taken \#{e.signo}"
        end
        exit!(0)
      RUBY
      child_log = File.join(dir, "commands.log")
      io = IO.popen({ "VL_FAKE_VIEWER_DIR" => dir }, [RbConfig.ruby, "-e", script], "r+", err: File::NULL)
      viewer = nil
      begin
        assert_equal "up", io.gets&.chomp, "#{signal} during #{call}"
        viewer = File.readlines(child_log, chomp: true).grep(/^Started/).first.split.last.to_i
        Process.kill(:STOP, viewer)
        assert poll_until(5) { stopped?(viewer) }, "#{signal}: the viewer stopped"
        io.puts "go"
        sleep 0.5
        sent = now
        Process.kill(signal, io.pid)
        ready = IO.select([io], nil, nil, 5)
        line = ready && io.gets&.chomp
        taken = now - sent
        assert_equal "taken #{Signal.list[signal]}", line, "#{signal} during #{call}"
        assert_operator taken, :<, 1.0, "#{signal} during #{call} taken after #{taken.round(2)} s"
      ensure
        Process.kill(:CONT, viewer) if viewer
        Process.kill(:KILL, io.pid) rescue nil
        ChildProcess.wait(io.pid)
        io.close
        FileUtils.rm_rf(dir)
      end
    end
  end

  def test_a_killed_viewer_leaves_every_method_prompt
    pid = log.grep(/^Started/).first.split.last.to_i
    # A thread of this host, not a new process: how long a process takes to start
    # (a slow machine, a sanitizer runtime preloaded) is no part of the measure.
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    killer = Thread.new { sleep 0.5; Process.kill(:KILL, pid) }
    instruct("hang")
    assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :<, 3.0
    killer.join
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    assert_nil @ui.append_faces([0] * 30, [0, 1, 2, 0])
    assert_nil @ui.do_rendering([0, 0, 70], [1, 0, 0], [0, 0, 1], 0.8, [0, 0, 0])
    assert_nil @ui.append_material(material)
    assert_nil @ui.prepare_renderer
    assert_equal false, @ui.is_alive
    assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :<, 0.5
  end

  # Triangles sent, from the fake viewer's AppendFaces lines ("n, 10 n floats, m, 4 m ints").
  def sent_triangles = lines("AppendFaces").sum { |l| numbers(l).then { |f| f[1 + f[0].to_i * 10].to_i } }

  # Waits without running the host loop, for a test whose other thread is inside a method.
  def poll_until(seconds = 20)
    deadline = now + seconds
    sleep 0.01 until yield || now > deadline
    yield
  end

  def test_a_definition_placed_inside_itself_is_skipped_and_the_rest_imports
    # A holds two B and B holds two A: without the cycle rule the walk branches without end.
    handle = HostileDocuments.cycle.register
    _, err = capture_subprocess_io { assert_nil @ui.do_import(handle, "/models/loop.skp") }
    VellicorHost::HostDocument.unregister(handle)
    assert_match(/"A" is placed inside itself \(in "B"\): 2 such instances are left out/, err)
    assert_equal 1, lines("StartStaticMesh").size
    assert_equal 3, sent_triangles, "A and its two B, each without its A"
    assert_equal "SetProgress 0", log.last, "the import ran to its end"
  end

  def test_a_chain_nested_a_hundred_thousand_deep_imports_on_a_thread_and_leaves_the_next_call_its_turn
    handle = HostileDocuments.chain(100_000).register
    # A thread's stack is an eighth of the main thread's: the walks must not recurse that deep.
    _, err = capture_subprocess_io { Thread.new { @ui.do_import(handle, "/models/deep.skp") }.join }
    VellicorHost::HostDocument.unregister(handle)
    assert_match(/placements nest 100000 levels deep; what lies deeper than 256 levels is left out, from "D256" on/,
                 err)
    assert_equal 256, sent_triangles
    assert_equal true, Thread.new { @ui.is_alive }.value, "another thread's call gets its turn"
  end

  def test_a_model_larger_than_the_viewer_holds_is_refused_before_anything_is_sent
    handle = HostileDocuments.doubling(80).register
    count = log.size
    error = assert_raises(ArgumentError) { capture_subprocess_io { @ui.do_import(handle, "/models/huge.skp") } }
    VellicorHost::HostDocument.unregister(handle)
    assert_equal "do_import: the model has more than 4611686018427387904 triangles; the viewer holds at most " \
                 "2147483647", error.message
    assert_equal count, log.size, "nothing reached the viewer"
    @ui.show_message("still here")
    assert_equal "ShowMessage |still here", log.last
  end

  # AppendFaces commands as the fake viewer logs them after fake:brief: [vertices, triangles] each.
  def brief_faces = lines("Faces").map { |l| l.split.drop(1).map(&:to_i) }

  # The largest AppendFaces the importer sends (its batch part), in bytes of the command.
  BATCH_BYTES = 4 << 20

  def test_one_placement_larger_than_a_batch_arrives_whole_in_bounded_parts
    # 17 levels of two instances each: 65,536 triangles of three vertices, about 9 MB in one mesh.
    handle = HostileDocuments.doubling(17).register
    instruct("brief")
    assert_nil @ui.do_import(handle, "/models/tree.skp")
    VellicorHost::HostDocument.unregister(handle)
    faces = brief_faces
    assert_equal 65_536, faces.sum(&:last), "every triangle arrived"
    assert_equal 1, lines("StartStaticMesh").size, "in the placement's one mesh"
    assert_operator faces.size, :>=, 3
    faces.each { |n, m| assert_operator 20 + 40 * n + 16 * m, :<=, BATCH_BYTES }
  end

  def test_a_viewer_killed_during_an_import_makes_it_raise
    pid = log.grep(/^Started/).first.split.last.to_i
    handle = HostileDocuments.many_instances(LONG_IMPORT).register
    instruct("brief")
    killer = Thread.new do
      poll_until { lines("StartStaticMesh").size >= 20 }
      Process.kill(:KILL, pid)
    end
    error = assert_raises(RuntimeError) { @ui.do_import(handle, "/models/many.skp") }
    killer.join
    VellicorHost::HostDocument.unregister(handle)
    assert_equal "do_import: the viewer ended or stopped answering during the import; it did not receive the whole " \
                 "model", error.message
    assert_equal false, @ui.is_alive
  end

  def test_a_cycle_added_by_another_thread_during_an_import_is_refused_by_the_walk_and_the_import_raises
    # Boxes first, so that the walk reaches A, which holds two B, well after the count.
    boxes = 50_000
    doc = HostileDocuments.many_instances(boxes)
    a = doc.definition("A")
    b = doc.definition("B")
    [a, b].each { |d| doc.face(HostileDocuments::TRIANGLE, into: d) }
    2.times { doc.instance(b, into: a) }
    doc.instance(a)
    handle = doc.register
    instruct("brief")
    changer = Thread.new do
      poll_until { lines("ShowMessage").include?("ShowMessage |Exporting materials...") }
      2.times { doc.instance(a, into: b) }
    end
    error = nil
    _, err = capture_subprocess_io { error = assert_raises(RuntimeError) { @ui.do_import(handle, "/models/loop.skp") } }
    changer.join
    VellicorHost::HostDocument.unregister(handle)
    assert_equal 'do_import: the document changed during the import: "A" was placed inside itself; such placements ' \
                 "were left out", error.message
    assert_match(/"A" was placed inside itself during the import: 2 such placements are left out/, err)
    assert_equal boxes + 3, brief_faces.sum(&:last), "the boxes, A and its two B, each without its A"
  end

  def test_a_light_emitting_material_larger_than_one_light_holds_raises_as_append_lem_light_does
    # A hidden emitter (light only, no surface) on a grid of 2,000,000 triangles.
    doc = VellicorHost::HostDocument.new
    glow = doc.material("glow", attributes: { light_power: 10, hidden_lem: true })
    side = 1000
    points = Array.new((side + 1)**2 * 3) { |i| [(i / 3) % (side + 1), (i / 3) / (side + 1), 0][i % 3].to_f }
    corners = []
    side.times do |r|
      side.times do |c|
        p = r * (side + 1) + c + 1
        corners.push(p, p + 1, p + side + 2, p, p + side + 2, p + side + 1)
      end
    end
    face = doc.native.add_face(VellicorHost::HostDocument::MODEL, points, corners, nil, nil, nil)
    doc.native.set_face_materials(face, glow, 0)
    handle = doc.register
    error = assert_raises(ArgumentError) { capture_subprocess_io { @ui.do_import(handle, "/models/glow.skp") } }
    VellicorHost::HostDocument.unregister(handle)
    assert_equal "do_import: 1 light-emitting light was left out: at most 1864134 triangles fit in one light, the " \
                 "largest has 2000000", error.message
    assert_empty lines("AppendLEMLight")
    assert_equal "SetProgress 0", log.last, "the rest of the import ran to its end"
  end

  # One face of a 1500 x 1500 grid, two triangles a cell: 4.5 million triangles in one
  # face, as a terrain or a scan is. Its arrays take seconds to make: made once.
  GRID_SIDE = 1500
  GRID_TRIANGLES = 2 * GRID_SIDE * GRID_SIDE

  # The grid as one face in a document of its own, with a light-emitting material that
  # shows no surface. Made once: its arrays take seconds.
  def self.grid
    @grid ||= begin
      row = GRID_SIDE + 1
      points = Array.new(row * row * 3) { |i| [(i / 3) % row, (i / 3) / row, 0][i % 3].to_f }
      corners = Array.new(GRID_TRIANGLES * 3)
      k = 0
      GRID_SIDE.times do |r|
        GRID_SIDE.times do |c|
          p = r * row + c + 1
          corners[k, 6] = [p, p + 1, p + row + 1, p, p + row + 1, p + row]
          k += 6
        end
      end
      doc = VellicorHost::HostDocument.new
      face = doc.native.add_face(VellicorHost::HostDocument::MODEL, points, corners, nil, nil, nil)
      glow = doc.material("glow", attributes: { light_power: 10, hidden_lem: true })
      [doc, face, glow]
    end
  end

  # The grid's document, registered; emitting: the material on both sides of the face,
  # so that only the light-emitting phase reads the face (twice).
  def grid_document(emitting)
    doc, face, glow = ExtensionTest.grid
    doc.native.set_face_materials(face, emitting ? glow : 0, emitting ? glow : 0)
    doc.register
  end

  # The vertices of each mesh, from the log of a brief import.
  def mesh_vertices
    log.each_with_object([]) do |line, meshes|
      meshes << 0 if line.start_with?("StartStaticMesh")
      meshes[-1] += line.split[1].to_i if line.start_with?("Faces ")
    end
  end

  EMITTING_GRID_REFUSAL = "do_import: 1 light-emitting light was left out: at most 1864134 triangles fit in one light, " \
                          "the largest has #{GRID_TRIANGLES} (both sides of its faces emit: #{2 * GRID_TRIANGLES} in the " \
                          "light)"

  def test_one_face_of_millions_of_triangles_goes_in_bounded_parts_and_lets_other_threads_run
    instruct("brief")
    [false, true].each do |emitting|
      handle = grid_document(emitting)
      outcome = nil
      waited = ThreadWait.longest do
        outcome = begin
          capture_subprocess_io { @ui.do_import(handle, "/models/terrain.skp") }
          nil
        rescue ArgumentError => e
          e.message
        end
      end
      VellicorHost::HostDocument.unregister(handle)
      assert_operator waited, :<=, 1.0, "emitting #{emitting}: the longest another thread waited"
      if emitting
        assert_equal EMITTING_GRID_REFUSAL, outcome, "its triangles counted once"
      else
        assert_nil outcome
        faces = brief_faces
        assert_equal GRID_TRIANGLES, faces.sum(&:last), "every triangle arrived"
        faces.each { |n, m| assert_operator 20 + 40 * n + 16 * m, :<=, BATCH_BYTES }
        assert_equal 1, mesh_vertices.size, "in the placement's one mesh"
        mesh_vertices.each { |n| assert_operator n, :<=, 4_194_304 }
      end
    end
  end

  def test_sigint_inside_one_face_of_millions_of_triangles_is_taken_within_a_second
    instruct("brief")
    [false, true].each do |emitting|
      handle = grid_document(emitting)
      sent = File.join(@dir, "sent")
      importing = false
      previous = trap("INT") { raise Stop, "interrupted" if importing }
      begin
        # From outside, as a user's Ctrl-C: a tenth of a second in, the import is inside the face.
        killer = Process.spawn("sh", "-c", "sleep 0.1; date +%s.%N > #{sent}; kill -INT #{Process.pid}")
        importing = true
        error = assert_raises(Stop, "emitting #{emitting}: the import ended before the signal") do
          capture_subprocess_io { @ui.do_import(handle, "/models/terrain.skp") }
        end
        taken = Process.clock_gettime(Process::CLOCK_REALTIME)
        importing = false
        Process.wait(killer)
      ensure
        importing = false
        trap("INT", previous)
      end
      VellicorHost::HostDocument.unregister(handle)
      assert_equal "interrupted", error.message
      # The thread sanitizer's runtime holds a signal back until the thread next
      # calls into the C library, which reading a face that is not sent (a light too
      # large) need not do for seconds: there the signal is only to be taken.
      unless THREAD_SANITIZER
        assert_operator taken - File.read(sent).to_f, :<=, 1.0, "emitting #{emitting}: seconds from the signal"
      end
      assert_operator brief_faces.sum(&:last), :<, GRID_TRIANGLES, "the import ended early"
      assert_equal lines("StartStaticMesh").size, lines("EndStaticMesh").size, "every mesh begun was ended"
    end
  end

  Stop = Class.new(StandardError)
  THREAD_SANITIZER = ENV.fetch("LD_PRELOAD", "").include?("libtsan")

  # Instances of a long import: its command lists make 20,000 take a fifth of a
  # second, which a watcher slowed by a loaded machine can miss whole.
  LONG_IMPORT = 200_000

  def test_a_long_import_lets_other_threads_run_and_ends_at_an_interrupt
    handle = HostileDocuments.many_instances(LONG_IMPORT).register
    importer = Thread.new { @ui.do_import(handle, "/models/many.skp") }
    # This thread runs while the import does: it watches the meshes arrive.
    assert poll_until { lines("StartStaticMesh").size >= 20 }, "the import started"
    importer.raise(Stop, "enough")
    assert_raises(Stop) { importer.join }
    VellicorHost::HostDocument.unregister(handle)
    meshes = lines("StartStaticMesh").size
    assert_operator meshes, :<, LONG_IMPORT, "the import ended early"
    assert_equal meshes, lines("EndStaticMesh").size, "every mesh begun was ended"
    @ui.show_message("after")
    assert_equal "ShowMessage |after", log.last, "the next call runs"
  end

  def test_sigterm_ends_a_long_import
    dir = Dir.mktmpdir("fake-viewer-term")
    script = <<~RUBY
      require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
      require #{File.join(HOST_EXT, 'VLHost').inspect}
      require #{File.expand_path('../../host/lib/vellicor_host', __dir__).inspect}
      require #{File.expand_path('../support/hostile_documents', __dir__).inspect}
      callbacks = Class.new { def on_reload = nil }.new
      ui = Vellicor_SUInterface.new
      ui.init_renderer(callbacks, nil)
      handle = HostileDocuments.many_instances(#{LONG_IMPORT}).register
      ui.do_import(handle, "/models/many.skp")
      File.write(#{File.join(dir, 'finished').inspect}, "")
    RUBY
    child_log = File.join(dir, "commands.log")
    pid = Process.spawn({ "VL_FAKE_VIEWER_DIR" => dir }, RbConfig.ruby, "-e", script, err: File::NULL)
    meshes = -> { File.exist?(child_log) ? File.foreach(child_log).count { |l| l.start_with?("StartStaticMesh") } : 0 }
    begin
      assert poll_until(60) { meshes.call >= 20 }, "the import started"
      Process.kill(:TERM, pid)
      status = ChildProcess.wait(pid)
    ensure
      Process.kill(:KILL, pid) unless status
    end
    assert_equal Signal.list["TERM"], status.termsig, status.inspect
    refute File.exist?(File.join(dir, "finished")), "do_import did not return normally"
    assert_operator meshes.call, :<, LONG_IMPORT, "the import ended early"
  ensure
    FileUtils.rm_rf(dir)
  end

  def test_a_thread_with_too_little_stack_is_refused_and_every_other_call_runs
    # Ruby's smallest thread stack: what the walks and the IPC below them need does
    # not fit, and the call is refused before anything of it runs; the main
    # thread's calls then run. A sanitizer's runtime keeps its own state on every
    # thread's stack as well; the thread gets that much more.
    script = <<~RUBY
      require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
      ui = Vellicor_SUInterface.new
      error = Thread.new do
        ui.show_message("from a small thread")
      rescue SystemStackError => e
        e
      end.value
      print error.class, " ", ui.is_alive.inspect, " ", ui.quit.inspect
    RUBY
    stack = 131_072 + ThreadStackReserve.bytes
    out = ChildProcess.output({ "RUBY_THREAD_MACHINE_STACK_SIZE" => stack.to_s }, RbConfig.ruby, "-e", script)
    assert_equal "SystemStackError false nil", out
  end

  def test_init_renderer_refuses_a_callback_object_that_answers_no_callback
    ["str", nil, 12, Object.new].each do |callbacks|
      error = assert_raises(TypeError) { @ui.init_renderer(callbacks, :x) }
      assert_match(/init_renderer: the callback object \(\w+\) answers none of the viewer's callbacks/, error.message)
    end
    assert_equal 1, started_count, "no viewer was started"
    assert_equal true, @ui.is_alive, "the running one stays"
    assert_equal true, @ui.init_renderer(Class.new { def on_reload = nil }.new, :x), "the second argument is not used"
    assert wait_for { started_count == 2 }
  end
end

class NoConnectionTest < Minitest::Test
  # A process that never called init_renderer.
  def test_without_a_connection_every_method_answers_at_once
    script = <<~RUBY
      require #{File.join(EXTENSION_DIR, 'Vellicor').inspect}
      ui = Vellicor_SUInterface.new
      results = [ui.is_alive, ui.quit, ui.prepare_renderer, ui.do_rendering([0, 0, 0], [1, 0, 0], [0, 0, 1], 1, [0, 0, 0]),
                 ui.append_material([]), ui.append_faces([], []), ui.set_model_name("x"), ui.init_reload]
      print results.inspect
    RUBY
    out = ChildProcess.output(RbConfig.ruby, "-e", script)
    assert_equal "[false, nil, nil, nil, nil, nil, nil, nil]", out
  end
end
