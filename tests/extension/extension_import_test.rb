# frozen_string_literal: true

# do_import: a host document walked and streamed to the viewer in the importer's
# order, in bounded parts, with hostile documents refused or cut short, and the
# host's other threads, signals and interrupts taken meanwhile.

require_relative "fake_viewer_case"
require_relative "../support/thread_wait"

class ExtensionImportTest < Minitest::Test
  include FakeViewerCase

  # Triangles sent, from the fake viewer's AppendFaces lines ("n, 10 n floats, m, 4 m ints").
  def sent_triangles = lines("AppendFaces").sum { |l| numbers(l).then { |f| f[1 + f[0].to_i * 10].to_i } }

  # AppendFaces commands as the fake viewer logs them after fake:brief: [vertices, triangles] each.
  def brief_faces = lines("Faces").map { |l| l.split.drop(1).map(&:to_i) }

  # The largest AppendFaces the importer sends (its batch part), in bytes of the command.
  BATCH_BYTES = 4 << 20

  Stop = Class.new(StandardError)
  THREAD_SANITIZER = ENV.fetch("LD_PRELOAD", "").include?("libtsan")

  # Instances of a long import: its command lists make 20,000 take a fifth of a
  # second, which a watcher slowed by a loaded machine can miss whole.
  LONG_IMPORT = 200_000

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
    doc, face, glow = ExtensionImportTest.grid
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
      assert_operator waited, :<=, MachineLoad.bound(1.0), "emitting #{emitting}: the longest another thread waited (a second at most)"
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
        assert_operator taken - File.read(sent).to_f, :<=, MachineLoad.bound(1.0), "emitting #{emitting}: seconds from the signal (a second at most)"
      end
      assert_operator brief_faces.sum(&:last), :<, GRID_TRIANGLES, "the import ended early"
      assert_equal lines("StartStaticMesh").size, lines("EndStaticMesh").size, "every mesh begun was ended"
    end
  end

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
end
