CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`dbo__customers` (
  `id` INT NOT NULL  COMMENT "",
  `email` STRING NOT NULL  COMMENT "",
  `名前` STRING NULL  COMMENT "",
  `note😀` STRING NULL DEFAULT "it's \"fine\" \\ 😀" COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`dbo__order_items` (
  `order_id` BIGINT NOT NULL  COMMENT "",
  `line_no` SMALLINT NOT NULL  COMMENT "",
  `sku` STRING NOT NULL  COMMENT "",
  `qty` INT NOT NULL DEFAULT "1" COMMENT ""
) ENGINE=olap
PRIMARY KEY(`order_id`, `line_no`)
COMMENT ""
DISTRIBUTED BY HASH(`order_id`, `line_no`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`dbo__orders` (
  `id` BIGINT NOT NULL  COMMENT "",
  `customer_id` INT NOT NULL  COMMENT "",
  `placed_at` DATETIME NULL  COMMENT "",
  `total` DECIMAL(18, 2) NOT NULL DEFAULT "0" COMMENT "",
  `status` SMALLINT NOT NULL DEFAULT "1" COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
