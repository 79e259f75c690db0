# frozen_string_literal: true

require_relative "../lib/vellicor_host"

module VellicorHost
  module Samples
    # A brick cottage in a garden: one open room with a living corner (sofa,
    # rug, coffee table, a floor lamp whose shade glows), a dining table under
    # two pendant spots, a bookshelf and a painting; windows on every side, a
    # tiled gable roof with a chimney, a stone path, a bench and two trees that
    # always face the visitor. The evening sun shines in from the west.
    # Model units are inches; x runs east, y north, z up.
    module Cottage
      TEXTURES = File.join(__dir__, "cottage", "textures")
      WIDTH = 360.0   # east-west
      DEPTH = 264.0   # north-south
      WALL = 8.0
      HEIGHT = 108.0
      PITCH = 96.0 / 144.0

      module_function

      def texture(name) = File.join(TEXTURES, name)

      def build
        model = Model.new(File.join(__dir__, "Garden Cottage.skp"))
        materials(model)
        model.shadow_info = ShadowInfo.new(latitude: 46.95, longitude: 7.45, time_zone: 1.0,
                                           time: [2026, 6, 21, 17, 0, 0])
        model.mesh { |m| garden(m) }
        model.mesh { |m| walls(m) }
        model.mesh { |m| roof(m) }
        model.mesh { |m| windows(m) }
        model.mesh { |m| living_corner(m) }
        model.mesh { |m| furniture(m) }
        floor_lamp(model)
        pendants(model)
        trees(model)
        model.spot_light(*PORCH_SPOT)
        views(model)
        model
      end

      def materials(model)
        model.material("Grass", texture: texture("grass.png"), texture_size: [120.0, 120.0])
        model.material("Stone Path", texture: texture("stone_path.png"), texture_size: [60.0, 60.0], bump: 0.4)
        model.material("Brick", texture: texture("brick.png"), texture_size: [64.0, 32.0], bump: 0.5)
        model.material("Wallpaper", texture: texture("wallpaper.png"), texture_size: [24.0, 24.0])
        model.material("Plaster", colour: [0.93, 0.91, 0.86])
        model.material("Floorboards", texture: texture("wood_floor.png"), texture_size: [96.0, 28.0],
                                      specular: [0.25, 0.22, 0.2], shininess: 40.0, reflectance: 0.06,
                                      glossy: true)
        model.material("Roof Tiles", texture: texture("roof_tiles.png"), texture_size: [64.0, 48.0], bump: 0.6)
        model.material("Soffit", colour: [0.55, 0.4, 0.28])
        model.material("Window Frame", colour: [0.95, 0.95, 0.93], specular: [0.3, 0.3, 0.3], shininess: 30.0)
        model.material("Glass", colour: [0.75, 0.85, 0.9], specular: [1.0, 1.0, 1.0], shininess: 120.0,
                                reflectance: 0.08, opacity: 0.12)
        model.material("Dark Wood", colour: [0.33, 0.19, 0.1], specular: [0.35, 0.3, 0.25], shininess: 50.0,
                                    reflectance: 0.05, glossy: true)
        model.material("Oak", texture: texture("wood_floor.png"), texture_size: [40.0, 12.0],
                              specular: [0.3, 0.28, 0.25], shininess: 40.0)
        model.material("Sofa Fabric", texture: texture("fabric.png"), texture_size: [14.0, 14.0], bump: 0.3)
        model.material("Cushion", colour: [0.85, 0.55, 0.2])
        model.material("Rug", texture: texture("rug.png"))
        model.material("Painting", texture: texture("painting.png"))
        model.material("Books", texture: texture("books.png"))
        model.material("Brass", colour: [0.75, 0.6, 0.3], specular: [0.9, 0.8, 0.5], shininess: 80.0,
                                reflectance: 0.3, glossy: true)
        # Thin enough to let some of the bulb through.
        model.material("Lamp Shade", colour: [1.0, 0.93, 0.78], opacity: 0.75)
        model.material("Pendant Inside", colour: [1.0, 0.95, 0.85])
        model.material("Pendant", colour: [0.15, 0.3, 0.28], specular: [0.5, 0.5, 0.5], shininess: 60.0)
        model.material("Tree", texture: texture("tree.png"))
        model.material("Bench", colour: [0.45, 0.3, 0.18])
        model.material("Chimney Cap", colour: [0.3, 0.3, 0.3])
      end

      def garden(m)
        m.quad([-1500, -1500, -0.5], [1860, -1500, -0.5], [1860, 1800, -0.5], [-1500, 1800, -0.5], "Grass")
        m.quad([148, -260, -0.2], [194, -260, -0.2], [194, 0, -0.2], [148, 0, -0.2], "Stone Path")
        m.quad([140, -300, -0.2], [202, -300, -0.2], [202, -260, -0.2], [140, -260, -0.2], "Stone Path")
      end

      # A bench beside the path.
      def bench(b)
        b.box([0, 0, 16], [60, 16, 18], "Bench")
        b.box([0, 14, 18], [60, 16, 34], "Bench")
        [[2, 2], [54, 2], [2, 12], [54, 12]].each { |x, y| b.box([x, y, -0.5], [x + 4, y + 3, 16], "Bench") }
      end

      # One wall as boxes around its openings. The wall runs along x in its own
      # frame from 0 to length, its outside facing -y; openings are
      # [x0, x1, z0, z1].
      def wall(m, length, openings)
        outside = { front: "Brick", left: "Brick", right: "Brick", top: "Brick", bottom: "Brick", back: "Wallpaper" }
        reveal = { front: "Brick", back: "Wallpaper", left: "Plaster", right: "Plaster", top: "Plaster",
                   bottom: "Plaster" }
        x = 0.0
        openings.sort.each do |x0, x1, z0, z1|
          m.box([x, 0, -6], [x0, WALL, HEIGHT], "Brick", faces: outside) if x0 > x
          m.box([x0, 0, -6], [x1, WALL, z0], "Brick", faces: reveal, skip: %i[left right]) if z0 > -6
          m.box([x0, 0, z1], [x1, WALL, HEIGHT], "Brick", faces: reveal, skip: %i[left right])
          x = x1
        end
        m.box([x, 0, -6], [length, WALL, HEIGHT], "Brick", faces: outside) if length > x
      end

      def walls(m)
        m.box([0, 0, -6], [WIDTH, DEPTH, 0], "Floorboards", skip: [:bottom], faces: { front: "Brick", back: "Brick",
                                                                                      left: "Brick", right: "Brick" })
        m.place([0, 0, 0]) { |w| wall(w, WIDTH, [[36, 116, 36, 90], [150, 192, -6, 84], [244, 324, 36, 90]]) }
        m.place([WIDTH, DEPTH, 0], 180) { |w| wall(w, WIDTH, [[120, 240, 36, 90]]) }
        m.place([0, DEPTH - WALL, 0], -90) { |w| wall(w, DEPTH - 2 * WALL, [[82, 162, 36, 90]]) }
        m.place([WIDTH, WALL, 0], 90) { |w| wall(w, DEPTH - 2 * WALL, [[82, 162, 36, 90]]) }
        # Ceiling.
        m.box([WALL, WALL, HEIGHT], [WIDTH - WALL, DEPTH - WALL, HEIGHT + 2], "Plaster", skip: [:top])
        # Gables: brick triangles under the roof at both ends.
        ridge = HEIGHT + PITCH * DEPTH / 2
        gable = [[0, 0, HEIGHT], [0, DEPTH, HEIGHT], [0, DEPTH / 2, ridge]]
        m.polygon(gable.map { |x, y, z| [x, DEPTH - y, z] }, "Brick")
        m.polygon(gable.map { |_x, y, z| [WIDTH, y, z] }, "Brick")
        # Door leaf, swung open against the wall inside.
        m.box([192, WALL, 0], [194, WALL + 40, 84], "Oak")
      end

      def roof(m)
        over = 14.0
        thick = 5.0
        ridge_y = DEPTH / 2
        [[-over, ridge_y], [DEPTH + over, ridge_y]].each_with_index do |(eave_y, top_y), side|
          z_eave = HEIGHT + PITCH * (side.zero? ? eave_y : DEPTH - eave_y)
          z_ridge = HEIGHT + PITCH * ridge_y
          lo = [[-over, eave_y, z_eave], [WIDTH + over, eave_y, z_eave]]
          hi = [[WIDTH + over, top_y, z_ridge], [-over, top_y, z_ridge]]
          up = ->(p) { [p[0], p[1], p[2] + thick] }
          top = [*lo, *hi].map(&up)
          top = [top[1], top[0], top[3], top[2]] unless side.zero?
          m.polygon(top, "Roof Tiles")
          under = [*lo, *hi]
          under = [under[1], under[0], under[3], under[2]] if side.zero?
          m.polygon(under, "Soffit")
          # The eave's edge board.
          edge = [lo[0], lo[1], up.call(lo[1]), up.call(lo[0])]
          edge = [edge[1], edge[0], edge[3], edge[2]] unless side.zero?
          m.polygon(edge, "Soffit")
        end
        m.box([280, 170, 150], [312, 200, 236], "Brick")
        m.box([276, 166, 236], [316, 204, 240], "Chimney Cap")
      end

      # Glass in the middle of each opening, with a frame and a cross bar.
      def window(m, x0, x1, z0, z1)
        y = WALL / 2
        m.quad([x0, y, z0], [x1, y, z0], [x1, y, z1], [x0, y, z1], "Glass")
        f = 2.0
        m.box([x0, y - 1.5, z0], [x1, y + 1.5, z0 + f], "Window Frame")
        m.box([x0, y - 1.5, z1 - f], [x1, y + 1.5, z1], "Window Frame")
        m.box([x0, y - 1.5, z0], [x0 + f, y + 1.5, z1], "Window Frame")
        m.box([x1 - f, y - 1.5, z0], [x1, y + 1.5, z1], "Window Frame")
        xm = (x0 + x1) / 2
        zm = z0 + (z1 - z0) * 0.62
        m.box([xm - 1, y - 1.2, z0], [xm + 1, y + 1.2, z1], "Window Frame")
        m.box([x0, y - 1.2, zm - 1], [x1, y + 1.2, zm + 1], "Window Frame")
        # Sill outside.
        m.box([x0 - 3, -3, z0 - 2], [x1 + 3, WALL / 2 - 1.5, z0], "Window Frame")
      end

      def windows(m)
        m.place([0, 0, 0]) do |w|
          window(w, 36, 116, 36, 90)
          window(w, 244, 324, 36, 90)
        end
        m.place([WIDTH, DEPTH, 0], 180) { |w| window(w, 120, 240, 36, 90) }
        m.place([0, DEPTH - WALL, 0], -90) { |w| window(w, 82, 162, 36, 90) }
        m.place([WIDTH, WALL, 0], 90) { |w| window(w, 82, 162, 36, 90) }
      end

      def living_corner(m)
        m.quad([30, 70, 0.3], [150, 70, 0.3], [150, 180, 0.3], [30, 180, 0.3], "Rug",
               uv: [[0, 0], [1, 0], [1, 1], [0, 1]])
        # A painting on the west wall, above the sofa's end.
        m.place([WALL, 180, 0], 90) do |p|
          p.box([-2, -1, 48], [46, 0.5, 84], "Dark Wood")
          p.quad([0, -1.05, 50], [44, -1.05, 50], [44, -1.05, 82], [0, -1.05, 82], "Painting",
                 uv: [[0, 0], [1, 0], [1, 1], [0, 1]])
        end
      end

      # Furniture: what draws each piece, and where each copy stands (offset
      # and a turn about the vertical in degrees).
      FURNITURE = {
        bench: [[[236, -150, 0], 0]],
        sofa: [[[35, 200, 0], 0]],
        coffee_table: [[[62, 112, 0], 0]],
        dining_table: [[[226, 96, 0], 0]],
        chair: [[[248, 88, 0], 0], [[290, 88, 0], 0], [[248, 148, 0], 180], [[290, 148, 0], 180],
                [[213, 118, 0], -90]],
        bookshelf: [[[262, DEPTH - WALL - 12, 0], 0]]
      }.freeze

      def furniture(m)
        FURNITURE.each do |piece, places|
          places.each { |offset, yaw| m.place(offset, yaw) { |p| send(piece, p) } }
        end
      end

      # Sofa, its back to the north wall, facing south.
      def sofa(s)
        s.box([0, 0, 3], [100, 34, 17], "Sofa Fabric")
        s.box([6, 0, 17], [94, 28, 22], "Sofa Fabric")
        s.box([0, 26, 17], [100, 36, 40], "Sofa Fabric")
        s.box([0, 0, 17], [6, 34, 28], "Sofa Fabric")
        s.box([94, 0, 17], [100, 34, 28], "Sofa Fabric")
        s.box([12, 20, 22], [28, 26, 36], "Cushion")
        s.box([72, 20, 22], [88, 26, 36], "Cushion")
        [[2, 2], [94, 2], [2, 30], [94, 30]].each { |x, y| s.box([x, y, 0], [x + 4, y + 4, 3], "Dark Wood") }
      end

      def coffee_table(t)
        t.box([0, 0, 15], [56, 30, 17], "Oak")
        [[2, 2], [51, 2], [2, 25], [51, 25]].each { |x, y| t.box([x, y, 0], [x + 3, y + 3, 15], "Dark Wood") }
        t.box([10, 8, 17], [22, 20, 19], "Books", faces: { top: "Cushion" })
      end

      def dining_table(t)
        t.box([0, 0, 28.5], [84, 44, 30], "Oak")
        [[3, 3], [78, 3], [3, 38], [78, 38]].each { |x, y| t.box([x, y, 0], [x + 3, y + 3, 28.5], "Dark Wood") }
      end

      # Against the north wall.
      def bookshelf(s)
        s.box([0, 0, 0], [76, 12, 2], "Dark Wood")
        s.box([0, 0, 74], [76, 12, 76], "Dark Wood")
        s.box([0, 0, 0], [2, 12, 76], "Dark Wood")
        s.box([74, 0, 0], [76, 12, 76], "Dark Wood")
        [26, 50].each { |z| s.box([2, 0, z], [74, 12, z + 2], "Dark Wood") }
        [2, 28, 52].each do |z|
          s.quad([2, 3, z], [74, 3, z], [74, 3, z + 22], [2, 3, z + 22], "Books",
                 uv: [[0, 0], [1, 0], [1, 1], [0, 1]])
        end
      end

      def chair(c)
        c.box([-9, -9, 17], [9, 9, 18.5], "Oak")
        [[-9, -9], [6, -9], [-9, 6], [6, 6]].each { |x, y| c.box([x, y, 0], [x + 3, y + 3, 17], "Dark Wood") }
        c.box([-9, -11, 18.5], [9, -9, 36], "Dark Wood")
      end

      LAMP_BASE = [150.0, 214.0, 0.0].freeze
      LAMP_BULB = [0.0, 0.0, 62.0].freeze   # above the base
      LAMP_LIGHT = [40.0, 32.0, 22.0].freeze
      LAMP_GLOW = [1.6, [1.0, 0.82, 0.55]].freeze # power and colour of the shade's light
      PENDANTS = [[248.0, 118.0, 0.0], [288.0, 118.0, 0.0]].freeze
      PENDANT_SPOT = [0.0, 0.0, 77.0].freeze # below the pendant's origin on the floor
      PENDANT_LIGHT = [[70.0, 62.0, 50.0], 30.0, 55.0].freeze # colour, beam and wide beam
      PORCH_SPOT = [[80.0, 72.0, 60.0], [171.0, -14.0, 96.0], [0.0, -0.5, -1.0], 35.0, 60.0].freeze

      # A floor lamp; its shade is a light-emitting surface with a bulb inside.
      def floor_lamp(model)
        shade = nil
        model.mesh do |m|
          lamp_stand(m, LAMP_BASE)
          shade = MeshBuilder.new(model.materials)
          lamp_shade(shade, LAMP_BASE)
          m.pieces.concat(shade.pieces)
        end
        model.emitting_surface(LAMP_GLOW[0], LAMP_GLOW[1], triangles(shade))
        model.point_light(LAMP_LIGHT, Vector.add(LAMP_BASE, LAMP_BULB))
      end

      def lamp_stand(m, base)
        m.cylinder(base, 8, 1.5, "Brass", top_cap: true)
        m.cylinder(Vector.add(base, [0, 0, 1.5]), 0.7, 56, "Brass", segments: 8, top_cap: false)
      end

      def lamp_shade(m, base, back: nil)
        m.frustum(Vector.add(base, [0, 0, 54]), 11, 7, 14, "Lamp Shade", back: back, segments: 24)
      end

      # Two pendants over the dining table, each a spot shining down.
      def pendants(model)
        model.mesh do |m|
          PENDANTS.each do |at|
            pendant(m, at)
            colour, beam, wide = PENDANT_LIGHT
            model.spot_light(colour, Vector.add(at, PENDANT_SPOT), [0, 0, -1], beam, wide)
          end
        end
      end

      def pendant(m, at)
        x, y, z = at
        m.cylinder([x, y, z + 84], 0.3, HEIGHT - 84, "Pendant", segments: 6, top_cap: false)
        m.frustum([x, y, z + 76], 7, 2, 8, "Pendant", back: "Pendant Inside", segments: 20)
      end

      TREES = [[-150.0, 40.0, 320.0], [520.0, 380.0, 380.0], [-260.0, 420.0, 280.0]].freeze # x, y, height

      def trees(model)
        TREES.each do |x, y, h|
          w = h / 2
          model.billboard([x, y, 0.0], [0.0, -1.0, 0.0]) do |b|
            b.quad([x - w / 2, y, -0.5], [x + w / 2, y, -0.5], [x + w / 2, y, h], [x - w / 2, y, h], "Tree",
                   uv: [[0, 0], [1, 0], [1, 1], [0, 1]])
          end
        end
      end

      def triangles(builder)
        builder.pieces.flat_map do |piece|
          piece.triangles.map { |a, b, c, _f, _b| [a, b, c].map { |i| piece.vertices[i][0, 3] } }
        end
      end

      def views(model)
        garden = Camera.new(eye: [20, -520, 66], target: [180, 0, 80], fov: 50)
        model.camera = garden
        model.scene("Garden", garden)
        model.scene("Front door", Camera.new(eye: [171, -130, 66], target: [171, 100, 60], fov: 50))
        model.scene("Living room", Camera.new(eye: [186, 30, 62], target: [60, 200, 34], fov: 60))
        model.scene("Dining table", Camera.new(eye: [60, 60, 66], target: [270, 130, 36], fov: 55))
        model.scene("Evening sun", Camera.new(eye: [-380, 320, 80], target: [180, 100, 60], fov: 50),
                    use_time: true, time: [2026, 6, 21, 20, 30, 0])
      end
    end
  end
end
