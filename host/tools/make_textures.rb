#!/usr/bin/env ruby
# frozen_string_literal: true

# Draws the sample cottage's textures. Every texture is procedural and seeded,
# so running this again gives the same files.
#   ruby host/tools/make_textures.rb [output folder]

require_relative "png_writer"

# Tileable value noise on the unit square.
class Noise
  def initialize(seed, period)
    rng = Random.new(seed)
    @period = period
    @table = Array.new(period * period) { rng.rand }
  end

  def at(x, y)
    x *= @period
    y *= @period
    x0 = x.floor
    y0 = y.floor
    fx = smooth(x - x0)
    fy = smooth(y - y0)
    a = lattice(x0, y0)
    b = lattice(x0 + 1, y0)
    c = lattice(x0, y0 + 1)
    d = lattice(x0 + 1, y0 + 1)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    top + (bottom - top) * fy
  end

  private

  def smooth(t)
    t * t * (3 - 2 * t)
  end

  def lattice(ix, iy)
    @table[(iy % @period) * @period + (ix % @period)]
  end
end

# Sum of octaves, each twice the frequency and half the weight; tiles on the unit square.
class Fractal
  def initialize(seed, period, octaves)
    @layers = Array.new(octaves) { |i| Noise.new(seed + i * 7919, period << i) }
  end

  def at(x, y)
    sum = 0.0
    weight = 0.5
    total = 0.0
    @layers.each do |layer|
      sum += layer.at(x, y) * weight
      total += weight
      weight *= 0.5
    end
    sum / total
  end
end

# Float RGBA image, top row first.
class Canvas
  attr_reader :width, :height

  def initialize(width, height, colour = [0.0, 0.0, 0.0, 1.0])
    @width = width
    @height = height
    @data = Array.new(width * height) { colour.dup }
  end

  def [](x, y)
    @data[(y % @height) * @width + (x % @width)]
  end

  def []=(x, y, colour)
    @data[(y % @height) * @width + (x % @width)] = colour
  end

  def each_pixel
    @height.times do |y|
      @width.times do |x|
        self[x, y] = yield(x, y, self[x, y])
      end
    end
  end

  def save(path, alpha: false)
    channels = alpha ? 4 : 3
    bytes = []
    @data.each do |c|
      channels.times { |i| bytes << (c[i].clamp(0.0, 1.0) * 255 + 0.5).floor }
    end
    PngWriter.write(path, @width, @height, channels, bytes)
  end
end

def mix(a, b, t)
  a.each_index.map { |i| a[i] + (b[i] - a[i]) * t }
end

def scale(c, f)
  [c[0] * f, c[1] * f, c[2] * f, c[3] || 1.0]
end

def rgb(hex)
  [((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0, 1.0]
end

def smoothstep(e0, e1, x)
  t = ((x - e0) / (e1 - e0)).clamp(0.0, 1.0)
  t * t * (3 - 2 * t)
end

def grass(size)
  coarse = Fractal.new(11, 4, 4)
  fine = Noise.new(12, 64)
  blades = Noise.new(13, 128)
  dark = rgb(0x2f5a1c)
  light = rgb(0x7fa83a)
  dry = rgb(0xa8a04a)
  c = Canvas.new(size, size)
  c.each_pixel do |x, y|
    u = x.to_f / size
    v = y.to_f / size
    base = mix(dark, light, coarse.at(u, v))
    base = mix(base, dry, smoothstep(0.62, 0.8, coarse.at(v + 0.37, u + 0.11)) * 0.5)
    f = 0.75 + 0.5 * fine.at(u, v) * blades.at(u * 0.5, v * 2.0 % 1.0)
    scale(base, f)
  end
  c
end

def wood_floor(size)
  boards = 4
  grain = Fractal.new(21, 8, 4)
  streak = Noise.new(22, 32)
  tones = [rgb(0xa0703e), rgb(0x8c5a2b), rgb(0xb07c45), rgb(0x976432)]
  rng = Random.new(23)
  joints = Array.new(boards) { rng.rand }
  board_h = size / boards
  c = Canvas.new(size, size)
  c.each_pixel do |x, y|
    u = x.to_f / size
    v = y.to_f / size
    b = y / board_h
    local_v = (y % board_h).to_f / board_h
    ring = Math.sin((local_v * 14.0 + grain.at(u, v) * 2.5 + b * 1.7) * Math::PI)
    base = scale(tones[b], 0.9 + 0.06 * ring + 0.12 * (streak.at(u * 0.25, v) - 0.5))
    seam = local_v < 0.035 || local_v > 0.965
    joint = ((u - joints[b]) % 1.0) < 0.006
    seam || joint ? scale(base, 0.45) : base
  end
  c
end

# Laid in a running bond: rows of cols cells, every other row shifted by half a
# cell. Yields each pixel with its cell's index and its position in the cell.
def running_bond(size, rows, cols)
  ch = size / rows
  cw = size / cols
  c = Canvas.new(size, size)
  c.each_pixel do |x, y|
    row = y / ch
    xo = (x + (row.odd? ? cw / 2 : 0)) % size
    yield x, y, row * cols + xo / cw, xo % cw, y % ch
  end
  c
end

def brick(size)
  rows = 8
  cols = 4
  noise = Fractal.new(31, 16, 3)
  rng = Random.new(32)
  shades = Array.new(rows * cols) { 0.78 + rng.rand * 0.3 }
  hues = Array.new(rows * cols) { rng.rand }
  red = rgb(0xa9452c)
  brown = rgb(0x8a4a30)
  mortar = rgb(0xc8c0b0)
  bh = size / rows
  bw = size / cols
  running_bond(size, rows, cols) do |x, y, i, lx, ly|
    n = noise.at(x.to_f / size, y.to_f / size)
    if lx < 3 || ly < 3
      scale(mortar, 0.85 + 0.25 * n)
    else
      edge = [lx - 3, bw - 1 - lx, ly - 3, bh - 1 - ly].min
      scale(mix(red, brown, hues[i]), shades[i] * (0.82 + 0.35 * n) * (edge < 2 ? 0.85 : 1.0))
    end
  end
end

def roof_tiles(size)
  rows = 8
  cols = 8
  noise = Fractal.new(41, 16, 3)
  rng = Random.new(42)
  tints = Array.new(rows * cols) { 0.8 + rng.rand * 0.3 }
  clay = rgb(0xa4402a)
  th = size / rows
  tw = size / cols
  running_bond(size, rows, cols) do |x, y, i, px, py|
    lx = px.to_f / tw
    ly = py.to_f / th
    # Rounded across the tile, shadowed by the overlapping row below it.
    round = Math.sin(lx * Math::PI) * 0.35 + 0.65
    overlap = ly > 0.82 ? 0.55 : 1.0
    gap = lx < 0.04 ? 0.5 : 1.0
    scale(clay, tints[i] * round * overlap * gap * (0.85 + 0.3 * noise.at(x.to_f / size, y.to_f / size)))
  end
end

def fabric(size)
  noise = Noise.new(51, 16)
  base = rgb(0x3f5f7a)
  thread = rgb(0x6d8aa3)
  c = Canvas.new(size, size)
  c.each_pixel do |x, y|
    weave = (x + y).even? ? 1.0 : 0.82
    check = ((x / 16) + (y / 16)).even? ? 0.0 : 0.25
    scale(mix(base, thread, check + 0.2 * Math.sin(x * 1.3) ** 2), weave * (0.9 + 0.2 * noise.at(x.to_f / size, y.to_f / size)))
  end
  c
end

def rug(size)
  noise = Noise.new(61, 64)
  red = rgb(0x8e1f24)
  navy = rgb(0x1f2c52)
  cream = rgb(0xe8dcc0)
  gold = rgb(0xc8963c)
  c = Canvas.new(size, size)
  half = size / 2.0
  c.each_pixel do |x, y|
    dx = (x + 0.5 - half).abs / half
    dy = (y + 0.5 - half).abs / half
    edge = [dx, dy].max
    diamond = dx + dy
    colour =
      if edge > 0.93 then navy
      elsif edge > 0.88 then cream
      elsif edge > 0.78 then ((x / 8 + y / 8).even? ? gold : navy)
      elsif edge > 0.74 then cream
      elsif diamond < 0.35 then navy
      elsif diamond < 0.42 then gold
      elsif diamond < 0.75 && (diamond * 20).floor.even? then mix(red, gold, 0.15)
      else red
      end
    scale(colour, 0.85 + 0.25 * noise.at(x.to_f / size, y.to_f / size))
  end
  c
end

def painting(width, height)
  brush = Fractal.new(71, 16, 3)
  c = Canvas.new(width, height)
  sky_top = rgb(0x3d6fb0)
  sky_low = rgb(0xf2c38a)
  far_hill = rgb(0x6c7fa0)
  near_hill = rgb(0x4f7a3a)
  lake = rgb(0x4a78a8)
  sun = rgb(0xfff0c0)
  c.each_pixel do |x, y|
    u = x.to_f / width
    v = y.to_f / height
    n = brush.at(u, v)
    far = 0.48 + 0.08 * Math.sin(u * 7.0 + 1.0) + 0.05 * Math.sin(u * 17.0)
    near = 0.62 + 0.06 * Math.sin(u * 5.0 + 2.5) + 0.03 * Math.sin(u * 23.0)
    colour =
      if v > 0.78 then mix(lake, sky_low, (1.0 - v) * 0.8)
      elsif v > near then mix(near_hill, rgb(0x2e4a22), (v - near) * 3.0)
      elsif v > far then mix(far_hill, near_hill, (v - far) * 2.0)
      else
        sky = mix(sky_top, sky_low, v / 0.55)
        d = Math.hypot(u - 0.7, v - 0.3)
        d < 0.07 ? sun : mix(sky, sun, smoothstep(0.2, 0.07, d) * 0.5)
      end
    scale(colour, 0.88 + 0.24 * n)
  end
  # Frame the canvas with a thin dark edge so it reads as a picture.
  c.each_pixel do |x, y, colour|
    border = [x, y, width - 1 - x, height - 1 - y].min
    border < 3 ? scale(colour, 0.5) : colour
  end
  c
end

def tree(width, height)
  rng = Random.new(81)
  leaves = Fractal.new(82, 16, 3)
  bark = Noise.new(83, 32)
  clear = [0.0, 0.0, 0.0, 0.0]
  c = Canvas.new(width, height, clear)
  trunk_base = height - 1
  trunk_top = (height * 0.5).floor
  blobs = Array.new(80) do
    angle = rng.rand * 2 * Math::PI
    r = Math.sqrt(rng.rand)
    [width * 0.5 + Math.cos(angle) * r * width * 0.3, height * 0.36 + Math.sin(angle) * r * height * 0.24,
     width * (0.1 + rng.rand * 0.09)]
  end
  light_leaf = rgb(0x6f9a3c)
  dark_leaf = rgb(0x24461c)
  bark_colour = rgb(0x5a4030)
  c.each_pixel do |x, y|
    u = x.to_f / width
    v = y.to_f / height
    colour = clear
    if y >= trunk_top && y <= trunk_base
      t = (y - trunk_top).to_f / (trunk_base - trunk_top)
      half = width * (0.035 + 0.03 * t + (t > 0.92 ? (t - 0.92) * 0.6 : 0.0))
      if (x - width * 0.5).abs < half
        shade = 0.7 + 0.5 * ((x - width * 0.5 + half) / (2 * half)) * bark.at(u * 4 % 1.0, v)
        colour = scale(bark_colour, shade)
      end
    end
    cover = 0.0
    depth = 0.0
    blobs.each do |bx, by, br|
      d = Math.hypot(x - bx, y - by) / br
      next if d >= 1.3

      cover = [cover, 1.3 - d].max
      depth = [depth, (by - y) / (height * 0.24) + (bx - x) / (width * 0.6)].max
    end
    n = leaves.at(u, v)
    if cover > 0.0 && cover + (n - 0.5) * 0.9 > 0.45
      lit = (0.35 + 0.5 * depth + 0.4 * n).clamp(0.0, 1.0)
      colour = mix(dark_leaf, light_leaf, lit)
      colour[3] = 1.0
    end
    colour
  end
  c
end

def stone_path(size)
  rng = Random.new(91)
  seeds = Array.new(18) { [rng.rand, rng.rand, 0.55 + rng.rand * 0.3] }
  noise = Fractal.new(92, 16, 3)
  stone = rgb(0xb5aa98)
  moss = rgb(0x4c5a30)
  c = Canvas.new(size, size)
  c.each_pixel do |x, y|
    u = x.to_f / size
    v = y.to_f / size
    best = 9.0
    second = 9.0
    shade = 1.0
    seeds.each do |sx, sy, s|
      dx = (u - sx).abs
      dy = (v - sy).abs
      dx = 1.0 - dx if dx > 0.5
      dy = 1.0 - dy if dy > 0.5
      d = Math.hypot(dx, dy)
      if d < best
        second = best
        best = d
        shade = s
      elsif d < second
        second = d
      end
    end
    n = noise.at(u, v)
    gap = second - best
    gap < 0.014 ? scale(moss, 0.6 + 0.6 * n) : scale(stone, shade * (0.8 + 0.35 * n) * (gap < 0.03 ? 0.8 : 1.0))
  end
  c
end

def books(width, height)
  rng = Random.new(101)
  colours = [0x7a1e1e, 0x1e3f6e, 0x2f5e2a, 0xc9a227, 0x5b2a6e, 0x2a2a2a, 0xb8562a, 0x1e5e5e, 0xd8d0c0].map { |h| rgb(h) }
  spines = []
  x = 0
  while x < width
    w = 9 + rng.rand(14)
    top = (height * (0.02 + rng.rand * 0.22)).floor
    spines << [x, [x + w, width].min, top, colours[rng.rand(colours.size)], rng.rand < 0.6]
    x += w
  end
  shelf = rgb(0x3a2616)
  c = Canvas.new(width, height, shelf)
  spines.each do |x0, x1, top, colour, banded|
    (x0...x1).each do |px|
      round = 0.7 + 0.3 * Math.sin((px - x0 + 0.5) / (x1 - x0) * Math::PI)
      (top...height).each do |py|
        t = (py - top).to_f / (height - top)
        band = banded && ((t > 0.12 && t < 0.16) || (t > 0.8 && t < 0.84))
        c[px, py] = band ? scale(rgb(0xd8b84a), round) : scale(colour, round)
      end
    end
    (top...height).each { |py| c[x0, py] = scale(c[x0, py], 0.5) }
  end
  c
end

def wallpaper(size)
  noise = Noise.new(111, 32)
  base = rgb(0xe9dfc9)
  stripe = rgb(0xd9c9a8)
  c = Canvas.new(size, size)
  c.each_pixel do |x, y|
    colour = (x % 32) < 10 ? stripe : base
    dot = Math.hypot((x % 32) - 21, (y % 32) - 16) < 3.0
    colour = mix(colour, rgb(0xb08a5a), 0.5) if dot
    scale(colour, 0.96 + 0.06 * noise.at(x.to_f / size, y.to_f / size))
  end
  c
end

out = ARGV[0] || File.expand_path("../samples/cottage/textures", __dir__)
Dir.mkdir(out) unless Dir.exist?(out)
{
  "grass.png" => -> { grass(256) },
  "wood_floor.png" => -> { wood_floor(256) },
  "brick.png" => -> { brick(256) },
  "roof_tiles.png" => -> { roof_tiles(256) },
  "fabric.png" => -> { fabric(128) },
  "rug.png" => -> { rug(256) },
  "painting.png" => -> { painting(256, 192) },
  "stone_path.png" => -> { stone_path(256) },
  "books.png" => -> { books(256, 128) },
  "wallpaper.png" => -> { wallpaper(128) }
}.each do |name, draw|
  draw.call.save(File.join(out, name))
end
tree(256, 512).save(File.join(out, "tree.png"), alpha: true)
