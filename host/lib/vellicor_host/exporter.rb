# frozen_string_literal: true

module VellicorHost
  # Streams a model through a Vellicor_SUInterface in the order the viewer
  # expects: name, materials, lights, meshes and billboards, light-emitting
  # surfaces, sun settings, then prepare_renderer and the camera.
  class Exporter
    def initialize(interface, max_vertices: 20_000)
      @interface = interface
      @max_vertices = max_vertices
    end

    def export(model)
      stream(model)
      @interface.prepare_renderer
      send_camera(model.camera)
    end

    def stream(model)
      @interface.set_model_name(model.path)
      @interface.show_message("Exporting #{File.basename(model.path)}...")
      model.materials.each_value { |m| @interface.append_material(m.to_a) }
      model.lights.each { |l| @interface.append_light(l) }
      send_geometry(model)
      model.emitting_surfaces.each do |s|
        @interface.append_lem_light([s.power, *s.colour, *s.triangles.flatten])
      end
      send_background(model.shadow_info) if model.shadow_info
      @interface.set_progress(0.0)
      @interface.show_message("")
    end

    # When the extension reads the host document itself (handle, registered by
    # the host): the importer sends the model, this script the sun, the end of
    # the model and the camera around it.
    def import(handle, model)
      @interface.do_import(handle, model.path)
      send_background(model.shadow_info) if model.shadow_info
      @interface.prepare_renderer
      send_camera(model.camera)
    end

    def send_camera(camera)
      @interface.do_rendering(*camera.rendering_arguments)
    end

    def send_background(shadow_info)
      @interface.set_background_settings(shadow_info.to_a)
    end

    private

    def send_geometry(model)
      index = model.material_index
      total = [model.triangle_count, 1].max.to_f
      sent = 0
      send_batches = lambda do |mesh|
        mesh.each_batch(index, max_vertices: @max_vertices) do |vertices, indices|
          @interface.append_faces(vertices, indices)
          sent += indices.size / 4
          @interface.set_progress(sent / total)
        end
      end
      model.meshes.each(&send_batches)
      model.billboards.each do |b|
        @interface.start_billboard
        send_batches.call(b.mesh)
        @interface.end_billboard(b.pivot, b.facing)
      end
    end
  end
end
