# frozen_string_literal: true

require "minitest/autorun"
require_relative "../../host/samples/cottage"
require_relative "fake_interface"
require_relative "../support/machine_load"

class ParameterBlockTest < Minitest::Test
  PB = VellicorHost::ParameterBlock

  def test_bytes_and_arrays_match_in_both_directions
    [
      ["", [0]],
      ["\x01\x02\x03\x04".b, [4, 67_305_985]],
      ["\x01\x02\x03\x04\x05\x06".b, [6, 67_305_985, 1541]],
      ["\x01\x02\x03\x04\x05".b, [5, 67_305_985, 5]],
      ["\xFF\xFF\xFF\xFF\x80".b, [5, -1, 128]]
    ].each do |bytes, array|
      assert_equal array, PB.to_array(bytes), bytes.inspect
      assert_equal bytes, PB.to_bytes(array), array.inspect
    end
  end

  def test_arrays_that_do_not_describe_their_bytes_are_refused
    [[6, 1], [4], [-1], [2, "x"], "text", [], [1.5, 2], [4, 1 << 31], [4, -(1 << 31) - 1]].each do |array|
      refute PB.valid?(array), array.inspect
      assert_raises(ArgumentError) { PB.to_bytes(array) }
    end
  end
end

class AttributeDictionaryTest < Minitest::Test
  def test_stores_fetches_and_deletes_by_name
    d = VellicorHost::AttributeDictionary.new
    assert d.store("gamma", [4, 1_065_353_216])
    assert_equal [4, 1_065_353_216], d.fetch(:gamma)
    refute d.store("broken", [8, 1])
    assert_nil d.fetch("broken")
    assert d.delete("gamma")
    refute d.delete("gamma")
    assert d.empty?
  end
end

class ExporterTest < Minitest::Test
  def setup
    @model = VellicorHost::Samples::Cottage.build
    @iface = FakeInterface.new
  end

  def export(max_vertices: 20_000)
    VellicorHost::Exporter.new(@iface, max_vertices: max_vertices).export(@model)
    @iface
  end

  def test_stream_order_ends_with_prepare_and_the_camera
    names = export.names
    assert_equal :set_model_name, names.first
    assert_equal %i[prepare_renderer do_rendering], names.last(2)
    first_faces = names.index(:append_faces)
    assert names.rindex(:append_material) < first_faces, "materials come before the faces that use them"
    assert names.rindex(:append_light) < names.index(:prepare_renderer)
    assert_equal [["Garden Cottage.skp"]], @iface.args(:set_model_name).map { |(p)| [File.basename(p)] }
  end

  def test_faces_refer_to_appended_materials_and_their_own_vertices
    export
    materials = @iface.args(:append_material).size
    triangles = 0
    @iface.args(:append_faces).each do |vertices, indices|
      count = vertices.size / 10
      indices.each_slice(4) do |a, b, c, word|
        [a, b, c].each { |i| assert_includes 0...count, i }
        assert_operator word & 0xFFFF, :<, materials
        assert_operator word >> 16, :<, materials
        triangles += 1
      end
      vertices.each_slice(10) do |v|
        assert_in_delta 1.0, Math.sqrt(v[3]**2 + v[4]**2 + v[5]**2), 1e-6, "unit normal"
      end
    end
    assert_equal @model.triangle_count, triangles
  end

  def test_small_batches_split_without_losing_or_breaking_shapes
    export(max_vertices: 64)
    batches = @iface.args(:append_faces)
    assert_operator batches.size, :>, 20
    assert(batches.all? { |v, _| v.size / 10 <= 64 })
    assert_equal @model.triangle_count, batches.sum { |_, i| i.size / 4 }
  end

  def test_billboards_are_bracketed_and_lights_and_emitters_have_their_shapes
    names = export.names
    starts = names.each_index.select { |i| names[i] == :start_billboard }
    ends = names.each_index.select { |i| names[i] == :end_billboard }
    assert_equal @model.billboards.size, starts.size
    starts.zip(ends).each do |s, e|
      assert_equal %i[append_faces set_progress], names[(s + 1)...e].uniq
    end
    kinds = @iface.args(:append_light).map { |(a)| a[0] }
    assert_includes kinds, 0
    assert_includes kinds, 1
    lem = @iface.args(:append_lem_light)
    assert_equal 1, lem.size
    assert_equal 24 * 2, (lem[0][0].size - 4) / 9
  end

  def test_textures_are_files_and_the_model_is_more_than_a_box
    export
    textured = @iface.args(:append_material).map(&:first).select { |a| a[16] == 1 }
    assert_operator textured.size, :>=, 8
    textured.each { |a| assert File.file?(a[17]), a[17] }
    assert_operator @model.triangle_count, :>, 1000
    assert_operator @model.scenes.size, :>=, 3
  end

  def test_a_texture_path_the_viewer_cannot_hold_is_refused_when_the_material_is_made
    long = "/#{'x' * 300}.png"
    assert_raises(ArgumentError) { VellicorHost::Material.new("Long", texture: long) }
  end
end

class SessionTest < Minitest::Test
  def setup
    @model = VellicorHost::Samples::Cottage.build
    @iface = FakeInterface.new
  end

  def session(&script)
    VellicorHost::Session.new(@model, interface: @iface, pump: FakePump.new(&script))
  end

  def test_start_hands_the_callbacks_over_and_streams_the_model
    s = session.start
    assert_equal [[s.callbacks]], @iface.args(:init_renderer).map { |(cb)| [cb] }
    assert_equal 1, @iface.names.count(:prepare_renderer)
  end

  def test_a_camera_moved_in_the_viewer_becomes_the_host_camera_and_is_sent_back_once
    s = session.start
    @iface.calls.clear
    viewer = [10.0, 20.0, 70.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.8]
    s.instance_variable_set(:@pump, FakePump.new { |n| s.callbacks.on_camera_changed_by_gui(viewer) if n == 1 })
    s.run(0.2, slice: 0.01)
    sent = @iface.args(:do_rendering)
    assert_equal 1, sent.size
    eye, direction, up, fov, = sent.first
    assert_equal [10.0, 20.0, 70.0], eye
    assert_equal [0.0, 1.0, 0.0], direction
    assert_equal [0.0, 0.0, 1.0], up
    assert_in_delta 0.8, fov, 1e-12
    assert_equal viewer, s.callbacks.on_request_camera_info.first(10).map { |x| x.round(12) }
  end

  # A modelling host's camera has its own up, at right angles to the view: a view
  # looking down or up leans it back or forward, one looking straight down takes
  # the world's y. (The viewer takes up as given: the world's up with a tilted
  # view drew the cottage's views sheared.)
  def test_the_cameras_up_is_at_right_angles_to_its_view
    [
      [[-380, 320, 80], [180, 100, 60]], [[0, -400, 300], [0, 0, 0]], [[0, 0, 0], [0, 100, 50]],
      [[180, -900, 600], [180, -900, 0]]
    ].each do |eye, target|
      camera = VellicorHost::Camera.new(eye: eye, target: target)
      _, direction, up, = camera.rendering_arguments
      assert_in_delta 0.0, VellicorHost::Vector.dot(direction, up), 1e-12, "#{eye} to #{target}"
      assert_in_delta 1.0, VellicorHost::Vector.length(up), 1e-12
      side = VellicorHost::Vector.cross(direction, up)
      assert_in_delta 0.0, side[2], 1e-12, "no roll: the side stays level"
      assert_operator up[2], :>=, 0.0, "up stays up"
    end
    level = VellicorHost::Camera.new(eye: [0, 0, 60], target: [100, 0, 60], up: [0, 0, 1])
    assert_equal [0.0, 0.0, 1.0], level.up, "a level view keeps the world's up"
    assert_equal [0.0, 1.0, 0.0], VellicorHost::Camera.new(eye: [0, 0, 600], target: [0, 0, 0]).up,
                 "straight down: the world's y"
  end

  def test_reload_sends_the_model_again_with_its_stored_parameters
    s = session.start
    cb = s.callbacks
    cb.save_parameters("eye_height", [4, 1_115_684_864])
    cb.save_parameters("gamma", [4, 1_065_353_216])
    cb.remove_attribute("gamma")
    @iface.calls.clear
    s.instance_variable_set(:@pump, FakePump.new { |n| cb.on_reload if n == 1 })
    s.run(0.2, slice: 0.01)
    assert_equal :init_reload, @iface.names.first
    assert_equal 1, @iface.names.count(:prepare_renderer)
    assert_equal [4, 1_115_684_864], cb.load_parameters("eye_height")
    assert_nil cb.load_parameters("gamma")
  end

  def test_the_loop_ends_when_the_viewer_quits_or_is_gone
    s = session.start
    s.instance_variable_set(:@pump, FakePump.new { |n| s.callbacks.on_renderer_quit if n == 3 })
    refute s.run(5, slice: 0.001)
    assert s.closed?

    other = session.start
    @iface.alive = false
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    refute other.run(MachineLoad.bound(10), slice: 0.01)
    assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :<, MachineLoad.bound(3), "not the whole run"

    # A host that runs the loop in short turns, as the demo does, asks as well.
    @iface.alive = true
    turns = session.start
    turns.run(0.05, slice: 0.01)
    @iface.calls.clear
    @iface.alive = false
    8.times { break unless turns.run(0.1, slice: 0.01) }
    assert turns.closed?, "a viewer gone between turns ends the loop"
    assert_includes @iface.names, :is_alive
  end

  # do_import raises once the viewer is gone: the host's loop ends as for a closed
  # viewer; what it raises while the viewer runs reaches the host's script.
  def test_an_import_that_finds_the_viewer_gone_ends_the_loop
    s = VellicorHost::Session.new(@model, interface: @iface, pump: FakePump.new, document: 7).start
    assert_equal [[7, @model.path]], @iface.args(:do_import)
    @iface.alive = false
    s.instance_variable_set(:@pump, FakePump.new { |n| s.callbacks.on_reload if n == 1 })
    refute s.run(1, slice: 0.01)
    assert s.closed?

    @iface.alive = true
    @iface.import_error = "do_import: the document changed during the import"
    other = VellicorHost::Session.new(@model, interface: @iface, pump: FakePump.new, document: 7)
    assert_raises(RuntimeError) { other.start }
  end

  def test_a_date_changed_in_the_viewer_is_kept_and_the_answers_have_their_shapes
    s = session.start
    cb = s.callbacks
    cb.on_datetime_updated([2027.0, 1.0, 2.0, 8.0, 15.0, 0.0])
    assert_equal [2027, 1, 2, 8, 15, 0], cb.on_request_shadow_info[3, 6]
    shadow = cb.on_request_shadow_info
    assert_equal 10, shadow.size
    assert(shadow[3..].all?(Integer))
    assert_equal 13, cb.on_request_camera_info.size
    scenes = cb.on_get_scenes
    assert_equal 0, scenes.size % 21
    scenes.each_slice(21) do |e|
      assert_kind_of String, e[0]
      assert(e[1..].all?(Numeric))
      assert(e[12..17].all?(Integer))
    end
  end
end
