# frozen_string_literal: true

module VellicorHost
  # Builds triangles in the layout append_faces takes: per vertex position,
  # normal, front u, v and back u, v; per triangle three indices and the
  # front and back materials. Shapes are placed through a transform stack
  # (translation and a turn about the vertical axis). Texture coordinates not
  # given are projected from world positions onto the face's plane, scaled by
  # the material's texture size, so neighbouring faces continue one texture.
  class MeshBuilder
    include Vector

    Piece = Struct.new(:vertices, :triangles)

    attr_reader :pieces

    # materials: name => Material, used for texture sizes.
    def initialize(materials)
      @materials = materials
      @pieces = []
      @origin = [0.0, 0.0, 0.0]
      @yaw = 0.0
    end

    # Places the shapes drawn in the block at offset, turned by yaw degrees.
    def place(offset, yaw = 0.0)
      saved = [@origin, @yaw]
      @origin = add(@origin, rotate_z(offset, @yaw))
      @yaw += yaw * Math::PI / 180.0
      yield self
    ensure
      @origin, @yaw = saved
    end

    def vertex_count = @pieces.sum { |p| p.vertices.size }
    def triangle_count = @pieces.sum { |p| p.triangles.size }
    def empty? = @pieces.empty?

    # A planar convex polygon, counter-clockwise seen from its front.
    def polygon(points, material, back: nil, uv: nil)
      world = points.map { |p| to_world(p) }
      normal = normalize(cross(sub(world[1], world[0]), sub(world[2], world[0])))
      uvs = uv || world.map { |p| project_uv(p, normal, material) }
      vertices = world.each_with_index.map { |p, i| vertex(p, normal, uvs[i]) }
      triangles = (1...(points.size - 1)).map { |i| [0, i, i + 1, material, back || material] }
      @pieces << Piece.new(vertices, triangles)
      self
    end

    def quad(p0, p1, p2, p3, material, back: nil, uv: nil)
      polygon([p0, p1, p2, p3], material, back: back, uv: uv)
    end

    # An axis-aligned box (in the placed frame); skip lists faces to leave out
    # and faces gives other materials to some, by side: :bottom, :top,
    # :front (-y), :back (+y), :left (-x), :right (+x).
    def box(min, max, material, skip: [], faces: {})
      x0, y0, z0 = min
      x1, y1, z1 = max
      corners = {
        bottom: [[x0, y0, z0], [x0, y1, z0], [x1, y1, z0], [x1, y0, z0]],
        top: [[x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1]],
        front: [[x0, y0, z0], [x1, y0, z0], [x1, y0, z1], [x0, y0, z1]],
        back: [[x1, y1, z0], [x0, y1, z0], [x0, y1, z1], [x1, y1, z1]],
        left: [[x0, y1, z0], [x0, y0, z0], [x0, y0, z1], [x0, y1, z1]],
        right: [[x1, y0, z0], [x1, y1, z0], [x1, y1, z1], [x1, y0, z1]]
      }
      corners.each do |side, points|
        polygon(points, faces.fetch(side, material)) unless skip.include?(side)
      end
      self
    end

    # A round side from radius r0 at the base to r1 at height h, smooth shaded,
    # with optional caps. back: material of the inside (an open shade).
    def frustum(base, r0, r1, h, material, back: nil, segments: 20, top_cap: false, bottom_cap: false)
      slope = (r0 - r1) / h.to_f
      vertices = []
      triangles = []
      (0..segments).each do |i|
        a = 2 * Math::PI * i / segments
        dir = [Math.cos(a), Math.sin(a), 0.0]
        normal = normalize(to_world_dir([dir[0], dir[1], slope]))
        [[r0, 0.0], [r1, h]].each_with_index do |(r, z), k|
          p = to_world(add(base, [dir[0] * r, dir[1] * r, z]))
          vertices << vertex(p, normal, [i.to_f / segments * [r0, r1].max * 2 * Math::PI / texture_width(material), k.to_f])
        end
      end
      segments.times do |i|
        a = 2 * i
        triangles << [a, a + 2, a + 3, material, back || material]
        triangles << [a, a + 3, a + 1, material, back || material]
      end
      @pieces << Piece.new(vertices, triangles)
      disc(add(base, [0, 0, h]), r1, material, segments, up: true) if top_cap
      disc(base, r0, material, segments, up: false) if bottom_cap
      self
    end

    def cylinder(base, r, h, material, segments: 20, top_cap: true, bottom_cap: false)
      frustum(base, r, r, h, material, segments: segments, top_cap: top_cap, bottom_cap: bottom_cap)
    end

    def disc(center, r, material, segments = 20, up: true)
      ring = (0...segments).map do |i|
        a = 2 * Math::PI * i / segments * (up ? 1 : -1)
        add(center, [Math.cos(a) * r, Math.sin(a) * r, 0.0])
      end
      polygon(ring, material)
    end

    # Splits the pieces into batches of at most max_vertices vertices (a piece
    # is never split) and yields each as the two arrays of append_faces.
    # material_index: name => position of the material in the order appended.
    def each_batch(material_index, max_vertices: 20_000)
      batch = []
      count = 0
      flush = lambda do
        yield(*encode(batch, material_index)) unless batch.empty?
        batch = []
        count = 0
      end
      @pieces.each do |piece|
        flush.call if count + piece.vertices.size > max_vertices
        batch << piece
        count += piece.vertices.size
      end
      flush.call
    end

    private

    def encode(pieces, material_index)
      vertices = []
      indices = []
      base = 0
      pieces.each do |piece|
        piece.vertices.each { |v| vertices.concat(v) }
        piece.triangles.each do |a, b, c, front, back|
          indices.push(base + a, base + b, base + c, word(material_index, front, back))
        end
        base += piece.vertices.size
      end
      [vertices, indices]
    end

    def word(material_index, front, back)
      f = material_index.fetch(front) { raise ArgumentError, "unknown material #{front}" }
      b = material_index.fetch(back) { raise ArgumentError, "unknown material #{back}" }
      f | (b << 16)
    end

    def vertex(p, n, uv)
      [p[0].to_f, p[1].to_f, p[2].to_f, n[0].to_f, n[1].to_f, n[2].to_f, uv[0].to_f, uv[1].to_f, uv[0].to_f, uv[1].to_f]
    end

    def to_world(p) = add(@origin, rotate_z(p, @yaw))
    def to_world_dir(d) = rotate_z(d, @yaw)

    def texture_width(name) = (@materials[name]&.texture_size || [48.0, 48.0])[0]

    def project_uv(p, normal, name)
      w, h = @materials[name]&.texture_size || [48.0, 48.0]
      if normal[2].abs > 0.9
        [p[0] / w, p[1] / h]
      else
        eu = normalize(cross([0.0, 0.0, 1.0], normal))
        ev = cross(normal, eu)
        [dot(p, eu) / w, dot(p, ev) / h]
      end
    end
  end
end
