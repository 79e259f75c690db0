# frozen_string_literal: true

# The extension's methods read their arguments as the viewer needs them, refuse
# what does not fit before anything is sent, and answer at once without a viewer.

require_relative "fake_viewer_case"

class ExtensionArgumentsTest < Minitest::Test
  include FakeViewerCase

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
    assert_operator now - started, :<, MachineLoad.bound(1), "huge texts are refused at once"
    assert_equal count, log.size, "nothing reached the viewer"
    @ui.show_message("m" * 65_536)
    @ui.set_model_name("/models/#{"n" * 65_524}.skp")
    assert_equal 1, lines("ShowMessage").size, "a message of 65536 bytes is shown"
    assert_equal 1, lines("SetModelName").size, "a model name of 65536 bytes is shown"
    @ui.append_material(material(a16: 1, a17: "/#{'x' * 258}"))
    assert_equal 1, lines("AppendMaterial").size, "a path of 259 bytes fits"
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
