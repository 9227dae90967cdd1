//! A small program that derives `Serialize` and `Deserialize` on a few
//! types and shows what the derives produce.

use vekta::{Deserialize, Serialize};

#[derive(Serialize, Deserialize)]
#[allow(dead_code)]
struct Point {
    x: i32,
    y: i32,
}

#[derive(Serialize, Deserialize)]
#[allow(dead_code)]
enum Shape {
    Circle { center: Point, radius: u32 },
    Polygon(Vec<Point>),
    Empty,
}

fn main() {
    let shapes = [
        Shape::Circle { center: Point { x: 0, y: 0 }, radius: 3 },
        Shape::Polygon(vec![Point { x: 1, y: 2 }, Point { x: 3, y: 4 }]),
        Shape::Empty,
    ];
    println!("derived Serialize and Deserialize for Point and Shape ({} shapes)", shapes.len());
}
