# frozen_string_literal: true

require_relative "cottage"

module VellicorHost
  module Samples
    # The sample cottage as a host document that do_import reads: the house,
    # the garden and the windows as groups; the furniture, the floor lamp, the
    # pendants and the trees as instances of shared definitions (the trees
    # always face the visitor); the lights as instances of light definitions,
    # the lamp's bulb and the pendants' spots nested in their fittings; a
    # light-emitting lamp shade; and scaffolding on a hidden layer, which the
    # viewer must not show. Needs VLHost (the stand-in host's native side).
    module CottageDocument
      module_function

      # Returns the HostDocument; model is the streamed cottage (Cottage.build)
      # whose materials and drawing it shares.
      def build(model = Cottage.build)
        doc = HostDocument.new
        ids = materials(doc, model.materials)
        group_of(doc, model, ids) { |m| Cottage.garden(m) }
        group_of(doc, model, ids) { |m| Cottage.walls(m) }
        group_of(doc, model, ids, layer: doc.layer("Roof")) { |m| Cottage.roof(m) }
        group_of(doc, model, ids) { |m| Cottage.windows(m) }
        group_of(doc, model, ids) { |m| Cottage.living_corner(m) }
        furniture(doc, model, ids)
        floor_lamp(doc, model, ids)
        pendants(doc, model, ids)
        trees(doc, model, ids)
        porch_light(doc)
        scaffolding(doc, model, ids)
        doc
      end

      # The streamed materials with what the importer reads from a host
      # material: colour, opacity, texture and the attribute dictionary.
      def materials(doc, materials)
        ids = materials.to_h do |name, m|
          # The importer takes a quarter off a blurred reflection.
          reflection = m.glossy ? m.reflectance / 0.75 : m.reflectance
          attributes = { "diffuse" => m.diffuse_factor, "reflection" => reflection,
                         "reflection_blur" => m.glossy, "refraction" => m.refraction_index,
                         "bump_depth" => m.bump * 10.0 }
          id = doc.material(name, colour: m.colour, opacity: m.opacity < 1.0 ? m.opacity : nil, texture: m.texture,
                                  attributes: attributes)
          [name, id]
        end
        power, _colour = Cottage::LAMP_GLOW
        doc.set_attributes(ids["Lamp Shade"], { "light_power" => (power * 10).round })
        # The inside of the shade looks the same but gives no light of its own.
        shade = materials["Lamp Shade"]
        ids["Lamp Shade Inside"] = doc.material("Lamp Shade Inside", colour: shade.colour, opacity: shade.opacity,
                                                                     attributes: { "diffuse" => 1.0 })
        ids
      end

      # Faces drawn by the block, one per piece of the drawing and side materials.
      def faces(doc, model, ids, into)
        builder = MeshBuilder.new(model.materials)
        yield builder
        builder.pieces.each do |piece|
          points = piece.vertices.map { |v| v[0, 3] }
          normals = piece.vertices.map { |v| v[3, 3] }
          uvs = piece.vertices.map { |v| v[6, 2] }
          piece.triangles.group_by { |t| t[3, 2] }.each do |(front, back), triangles|
            doc.face(points, triangles: triangles.map { |t| t[0, 3] }, into: into, normals: normals, uvs: uvs,
                             material: ids.fetch(front), back_material: ids.fetch(back))
          end
        end
      end

      def group_of(doc, model, ids, layer: nil, &block)
        group = doc.group(layer: layer)
        faces(doc, model, ids, group, &block)
        group
      end

      def definition(doc, model, ids, name, **options, &block)
        d = doc.definition(name, **options)
        faces(doc, model, ids, d, &block)
        d
      end

      def place(offset, yaw = 0.0, scale: 1.0) = HostDocument.transform(translation: offset, yaw: yaw, scale: scale)

      def furniture(doc, model, ids)
        Cottage::FURNITURE.each do |piece, places|
          d = definition(doc, model, ids, piece.to_s) { |m| Cottage.send(piece, m) }
          places.each { |offset, yaw| doc.instance(d, transform: place(offset, yaw)) }
        end
      end

      def point_light(doc, name, colour)
        light = doc.definition(name, attributes: { "light-type" => "point" })
        [light, { "light-color" => HostDocument.packed(colour.map { |c| c / colour.max }),
                  "light-power" => colour.max / 10.0 }]
      end

      # Spot colours arrive a hundred times the power.
      def spot_light(doc, name, colour, beam, wide)
        light = doc.definition(name, attributes: { "light-type" => "softspot" })
        [light, { "light-color" => HostDocument.packed(colour.map { |c| c / colour.max }),
                  "light-power" => colour.max / 100.0, "beam-angle" => beam * Math::PI / 180.0,
                  "beam-angle-wide" => wide * Math::PI / 180.0 }]
      end

      def floor_lamp(doc, model, ids)
        origin = [0.0, 0.0, 0.0]
        lamp = definition(doc, model, ids, "Floor Lamp") do |m|
          Cottage.lamp_stand(m, origin)
          Cottage.lamp_shade(m, origin, back: "Lamp Shade Inside")
        end
        bulb, values = point_light(doc, "Lamp Bulb", Cottage::LAMP_LIGHT)
        doc.instance(bulb, into: lamp, transform: place(Cottage::LAMP_BULB), attributes: values)
        doc.instance(lamp, transform: place(Cottage::LAMP_BASE))
      end

      def pendants(doc, model, ids)
        pendant = definition(doc, model, ids, "Pendant") { |m| Cottage.pendant(m, [0.0, 0.0, 0.0]) }
        colour, beam, wide = Cottage::PENDANT_LIGHT
        spot, values = spot_light(doc, "Pendant Spot", colour, beam, wide)
        doc.instance(spot, into: pendant, transform: place(Cottage::PENDANT_SPOT), attributes: values)
        Cottage::PENDANTS.each { |at| doc.instance(pendant, transform: place(at)) }
      end

      # One tree a unit high, scaled to each height.
      def trees(doc, model, ids)
        tree = definition(doc, model, ids, "Tree", always_face_camera: true) do |m|
          m.quad([-0.25, 0, 0], [0.25, 0, 0], [0.25, 0, 1], [-0.25, 0, 1], "Tree",
                 uv: [[0, 0], [1, 0], [1, 1], [0, 1]])
        end
        Cottage::TREES.each { |x, y, h| doc.instance(tree, transform: place([x, y, -0.5], scale: h + 0.5)) }
      end

      # A spot over the door: its local -z turned along the beam.
      def porch_light(doc)
        colour, position, direction, beam, wide = Cottage::PORCH_SPOT
        back = Vector.normalize(Vector.mul(direction, -1.0))
        side = Vector.normalize(Vector.cross(back, [1.0, 0.0, 0.0]))
        up = Vector.cross(side, back)
        spot, values = spot_light(doc, "Porch Spot", colour, beam, wide)
        doc.instance(spot, transform: HostDocument.transform(translation: position, axes: [up, side, back]),
                           attributes: values)
      end

      # A wall of boards across the garden view, on a layer that is switched off.
      def scaffolding(doc, model, ids)
        hidden = doc.layer("Scaffolding", visible: false)
        group_of(doc, model, ids, layer: hidden) { |m| m.box([-200, -420, -1], [600, -400, 300], "Oak") }
      end
    end
  end
end
