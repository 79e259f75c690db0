# frozen_string_literal: true

module VellicorHost
  # A host document that Vellicor_SUInterface#do_import reads for itself,
  # built through VLHost::Document (the stand-in host's native document).
  # Objects are named by the ids the builder answers; MODEL is the document's
  # own entities, DEFAULT_LAYER its first layer. Colours are 0..1 triples and
  # become the host's packed colours; attributes go into the importer's
  # dictionary unless another is named.
  class HostDocument
    MODEL = 0
    DEFAULT_LAYER = 1
    DICTIONARY = "zandria_II"
    IDENTITY = [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0].freeze

    attr_reader :native

    def initialize(native = VLHost::Document.new)
      @native = native
    end

    # Red in the low byte, then green, then blue.
    def self.packed(colour)
      r, g, b = colour.map { |c| (c.to_f.clamp(0.0, 1.0) * 255).round }
      r | (g << 8) | (b << 16)
    end

    # Rows of four with points as row vectors: scale, then a turn of yaw
    # degrees about +z (or the given rows for x, y, z), then the translation.
    def self.transform(translation: [0, 0, 0], yaw: 0.0, scale: 1.0, axes: nil)
      a = yaw * Math::PI / 180.0
      axes ||= [[Math.cos(a), Math.sin(a), 0.0], [-Math.sin(a), Math.cos(a), 0.0], [0.0, 0.0, 1.0]]
      s = scale.is_a?(Array) ? scale : [scale] * 3
      rows = axes.each_with_index.map { |row, i| row.map { |v| v.to_f * s[i] } + [0.0] }
      rows.flatten + translation.map(&:to_f) + [1.0]
    end

    def face_colours(front:, back:)
      @native.face_colours(self.class.packed(front), self.class.packed(back))
    end

    def layer(name, visible: true) = @native.add_layer(name, visible)

    def material(name, colour: nil, opacity: nil, texture: nil, attributes: {})
      id = @native.add_material(name)
      @native.set_material_colour(id, self.class.packed(colour)) if colour
      @native.set_material_opacity(id, opacity.to_f) if opacity
      @native.set_material_texture(id, File.expand_path(texture)) if texture
      set_attributes(id, attributes)
      id
    end

    def definition(name, always_face_camera: false, attributes: {})
      id = @native.add_definition(name)
      @native.set_behaviour(id, "AlwaysFaceCamera", true) if always_face_camera
      set_attributes(id, attributes)
      id
    end

    def instance(definition, transform: IDENTITY, into: MODEL, **options)
      placed(@native.add_instance(into, definition, transform.map(&:to_f)), **options)
    end

    def group(transform: IDENTITY, into: MODEL, **options)
      placed(@native.add_group(into, transform.map(&:to_f)), **options)
    end

    # points: [x, y, z] each; triangles: [a, b, c] 0-based (a fan when not
    # given); normals, uvs and back_uvs per point (normals from the plane and
    # back_uvs as uvs when not given).
    def face(points, triangles: nil, into: MODEL, normals: nil, uvs: nil, back_uvs: nil, material: nil,
             back_material: nil, layer: nil, visible: true, attributes: {})
      triangles ||= (1...(points.size - 1)).map { |i| [0, i, i + 1] }
      id = @native.add_face(into, points.flatten.map(&:to_f), triangles.flatten.map { |i| i + 1 },
                            normals&.flatten&.map(&:to_f), uvs&.flatten&.map(&:to_f), back_uvs&.flatten&.map(&:to_f))
      @native.set_face_materials(id, material || 0, back_material || 0)
      @native.set_layer(id, layer) if layer
      @native.set_visible(id, false) unless visible
      set_attributes(id, attributes)
      id
    end

    def set_attributes(id, values, dictionary: DICTIONARY)
      values.each { |key, value| @native.set_attribute(id, dictionary, key.to_s, value) }
    end

    def make_fail(id, what) = @native.make_fail(id, what)

    # A handle for do_import; the document stays registered until unregister.
    def register = @native.register
    def self.unregister(handle) = VLHost.unregister(handle)

    private

    def placed(id, material: nil, layer: nil, visible: true, attributes: {})
      @native.set_material(id, material) if material
      @native.set_layer(id, layer) if layer
      @native.set_visible(id, false) unless visible
      set_attributes(id, attributes)
      id
    end
  end
end
